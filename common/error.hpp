// The one exception that crosses C++ code: a C API call failed and the Python error
// indicator holds the exception. Entry points turn it back into a NULL return, and any other
// C++ exception into a Python error of its own.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace py {

struct error_already_set {};

// Checks the status of a C API call that reports failure as -1.
inline int check(int status) {
    if (status < 0) {
        throw error_already_set();
    }
    return status;
}

[[noreturn]] inline void raise(PyObject *type, const char *message) {
    PyErr_SetString(type, message);
    throw error_already_set();
}

template <typename... Args>
[[noreturn]] void raise_format(PyObject *type, const char *format, Args... args) {
    PyErr_Format(type, format, args...);
    throw error_already_set();
}

// Sets the Python error that stands for the C++ exception being handled; call it only inside a
// catch block. The modules run inside the host's process, so no exception may reach
// std::terminate: memory exhaustion is the interpreter's MemoryError, any other standard
// exception a RuntimeError carrying its message, and anything else a SystemError.
inline void set_error_for_current_exception() noexcept {
    try {
        throw;
    } catch (const error_already_set &) {
        // The Python error is set already.
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (const std::exception &exception) {
        // A message need not be UTF-8 (a platform's own messages may be in its code page).
        const char *what = exception.what();
        PyObject *message = PyUnicode_DecodeUTF8(what, static_cast<Py_ssize_t>(std::strlen(what)), "backslashreplace");
        if (message != nullptr) {
            PyErr_SetObject(PyExc_RuntimeError, message);
            Py_DECREF(message);
        }
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "a C++ exception of unknown type reached the module's boundary");
    }
}

// Runs the body of a function exported to Python: returns the new reference it produced,
// or NULL with the exception set. No C++ exception escapes.
template <typename Body>
PyObject *guarded(Body &&body) noexcept {
    try {
        return std::forward<Body>(body)().release();
    } catch (...) {
        set_error_for_current_exception();
        return nullptr;
    }
}

}  // namespace py
