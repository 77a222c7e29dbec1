// A Python number whose C++ operators are Python's own: `+` is PyNumber_Add, `<` is the rich
// comparison followed by the truth test, `round` is the builtin round. An int stays an int
// until an operation makes it a float, exactly as in Python code.
#pragma once

#include <utility>

#include "globals.hpp"
#include "protocol.hpp"

namespace py {

class number {
public:
    // Implicit, so that literals read as in Python: `2 * base_unit`, `balance >= 0`.
    number(long value) : value_(integer(value)) {}
    explicit number(object value) noexcept : value_(std::move(value)) {}
    static number borrow(handle value) noexcept { return number(object::borrow(value)); }

    number(const number &other) noexcept : value_(object::borrow(other.value_)) {}
    number(number &&) noexcept = default;
    number &operator=(const number &other) noexcept { return *this = number(other); }
    number &operator=(number &&) noexcept = default;
    ~number() = default;

    handle get() const noexcept { return value_; }
    operator handle() const noexcept { return value_; }

    friend number operator+(const number &a, const number &b) { return apply(PyNumber_Add, a, b); }
    friend number operator-(const number &a, const number &b) { return apply(PyNumber_Subtract, a, b); }
    friend number operator*(const number &a, const number &b) { return apply(PyNumber_Multiply, a, b); }
    friend number operator/(const number &a, const number &b) { return apply(PyNumber_TrueDivide, a, b); }
    friend number operator-(const number &a) { return number(object::steal(PyNumber_Negative(a.value_.ptr()))); }

    friend bool operator<(const number &a, const number &b) { return compare(a, b, Py_LT); }
    friend bool operator<=(const number &a, const number &b) { return compare(a, b, Py_LE); }
    friend bool operator>(const number &a, const number &b) { return compare(a, b, Py_GT); }
    friend bool operator>=(const number &a, const number &b) { return compare(a, b, Py_GE); }
    friend bool operator==(const number &a, const number &b) { return compare(a, b, Py_EQ); }
    friend bool operator!=(const number &a, const number &b) { return compare(a, b, Py_NE); }

private:
    static number apply(PyObject *(*operation)(PyObject *, PyObject *), const number &a, const number &b) {
        return number(object::steal(operation(a.value_.ptr(), b.value_.ptr())));
    }

    object value_;
};

// len(container), as a Python int.
inline number len(handle container) { return number(object::steal(PyLong_FromSsize_t(length(container)))); }

// round(value, ndigits), computed as the builtin computes it: by the `__round__` of the value's
// type. No builtins namespace is consulted, so neither a caller's nor a module's can stand in.
inline number round(const number &value, long ndigits) {
    static const identifier round_method{"__round__"};
    PyTypeObject *const type = Py_TYPE(value.get().ptr());
    const object method = getattr_if_present(handle(reinterpret_cast<PyObject *>(type)), round_method);
    if (!method) {
        raise_format(PyExc_TypeError, "type %.100s doesn't define __round__ method", type->tp_name);
    }
    return number(call(method, value, integer(ndigits)));
}

}  // namespace py
