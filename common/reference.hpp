// Ownership in the type: `handle` borrows a reference, `object` owns one. Taking ownership
// (`steal`), sharing it (`borrow`) and handing it back to the interpreter (`release`) are
// always explicit; no raw pointer converts implicitly.
#pragma once

#include "error.hpp"

namespace py {

class handle {
public:
    handle() = default;
    explicit handle(PyObject *ptr) noexcept : ptr_(ptr) {}

    PyObject *ptr() const noexcept { return ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    bool is(handle other) const noexcept { return ptr_ == other.ptr_; }

protected:
    PyObject *ptr_ = nullptr;
};

class object : public handle {
public:
    object() = default;

    // Takes a new reference returned by the C API; NULL means the call failed.
    static object steal(PyObject *ptr) {
        if (ptr == nullptr) {
            throw error_already_set();
        }
        return object(ptr);
    }

    static object borrow(handle other) noexcept {
        Py_XINCREF(other.ptr());
        return object(other.ptr());
    }

    object(object &&other) noexcept : handle(std::exchange(other.ptr_, nullptr)) {}

    object &operator=(object &&other) noexcept {
        // The old referent is released last: its destructor may run arbitrary code.
        Py_XDECREF(std::exchange(ptr_, std::exchange(other.ptr_, nullptr)));
        return *this;
    }

    object(const object &) = delete;
    object &operator=(const object &) = delete;

    ~object() { Py_XDECREF(ptr_); }

    [[nodiscard]] PyObject *release() noexcept { return std::exchange(ptr_, nullptr); }

private:
    explicit object(PyObject *ptr) noexcept : handle(ptr) {}
};

inline object none() noexcept { return object::borrow(handle(Py_None)); }

inline object boolean(bool value) noexcept { return object::borrow(handle(value ? Py_True : Py_False)); }

inline object integer(long value) { return object::steal(PyLong_FromLong(value)); }

inline object str(const char *text) { return object::steal(PyUnicode_FromString(text)); }

}  // namespace py
