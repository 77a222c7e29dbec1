// Module-level names, read the way a Python function reads its globals: from the module's
// namespace at the moment of use, falling back to the builtins. Nothing is cached, so a
// replaced module attribute takes effect on the next use.
#pragma once

#include "call.hpp"

namespace py {

inline object builtin(const identifier &name) {
    PyObject *value = PyDict_GetItemWithError(PyEval_GetBuiltins(), name.get().ptr());
    if (value == nullptr && !PyErr_Occurred()) {
        raise_format(PyExc_NameError, "name '%U' is not defined", name.get().ptr());
    }
    if (value == nullptr) {
        throw error_already_set();
    }
    return object::borrow(handle(value));
}

inline object global(handle module, const identifier &name) {
    PyObject *value = PyDict_GetItemWithError(PyModule_GetDict(module.ptr()), name.get().ptr());
    if (value == nullptr && PyErr_Occurred()) {
        throw error_already_set();
    }
    return value == nullptr ? builtin(name) : object::borrow(handle(value));
}

inline void print(handle module, handle line) {
    static const identifier print_name{"print"};
    call(global(module, print_name), line);
}

inline void print(handle module, const char *line) { print(module, str(line)); }

}  // namespace py
