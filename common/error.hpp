// The one exception that crosses C++ code: a C API call failed and the Python error
// indicator holds the exception. Entry points turn it back into a NULL return.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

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

// Runs the handlers of the signals that have arrived; Ctrl+C raises KeyboardInterrupt here. The
// interpreter checks between bytecodes, so a loop that may run none (native iterators, native
// services) checks on every pass to stay as responsive as the same loop written in Python.
inline void check_signals() { check(PyErr_CheckSignals()); }

[[noreturn]] inline void raise(PyObject *type, const char *message) {
    PyErr_SetString(type, message);
    throw error_already_set();
}

template <typename... Args>
[[noreturn]] void raise_format(PyObject *type, const char *format, Args... args) {
    PyErr_Format(type, format, args...);
    throw error_already_set();
}

// Runs the body of a function exported to Python: returns the new reference it produced,
// or NULL with the exception set. No C++ exception escapes.
template <typename Body>
PyObject *guarded(Body &&body) noexcept {
    try {
        return std::forward<Body>(body)().release();
    } catch (const error_already_set &) {
        return nullptr;
    } catch (const std::bad_alloc &) {
        return PyErr_NoMemory();
    }
}

}  // namespace py
