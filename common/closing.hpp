// A file used for one read or one write and closed at once, as a `with` block closes it.
#pragma once

#include "call.hpp"
#include "names.hpp"

namespace py {

// Runs `body` and then closes `file`. When the body fails, the file is still closed and the
// body's error is re-raised; an error of the close itself is raised in its place, with the
// body's error as its context, as the interpreter does for a failing `__exit__`.
template <typename Body>
object with_closing(handle file, Body &&body) {
    const handle close_name = names::close.get();  // interned up front: the error path must not fail
    object result;
    try {
        result = std::forward<Body>(body)();
    } catch (const error_already_set &) {
        PyObject *pending = PyErr_GetRaisedException();
        PyObject *closed = PyObject_CallMethodNoArgs(file.ptr(), close_name.ptr());
        if (closed != nullptr) {
            Py_DECREF(closed);
            PyErr_SetRaisedException(pending);
        } else {
            PyObject *close_error = PyErr_GetRaisedException();
            PyException_SetContext(close_error, pending);
            PyErr_SetRaisedException(close_error);
        }
        throw;
    }
    call_method(file, names::close);
    return result;
}

}  // namespace py
