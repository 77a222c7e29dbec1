// Module-level names, read the way a Python function reads its globals: from the module's
// namespace at the moment of use, falling back to the module's builtins. Nothing is cached, so
// a replaced module attribute takes effect on the next use.
#pragma once

#include "call.hpp"

namespace py {

namespace detail {

inline const identifier builtins_name{"__builtins__"};

[[noreturn]] inline void raise_undefined(const identifier &name) {
    raise_format(PyExc_NameError, "name '%U' is not defined", name.get().ptr());
}

}  // namespace detail

// Gives `module` the builtins its functions read, as the interpreter gives a Python module's
// namespace the builtins of the code that imports it; a binding already there is kept.
inline void bind_builtins(handle module) {
    PyObject *importing = PyEval_GetBuiltins();
    if (importing == nullptr) {
        throw error_already_set();
    }
    if (PyDict_SetDefault(PyModule_GetDict(module.ptr()), detail::builtins_name.get().ptr(), importing) == nullptr) {
        throw error_already_set();
    }
}

// The builtin `name` of `module`: looked up in its namespace's `__builtins__` (a module stands for
// its namespace), never in the calling frame's, as a function defined in the module would. As in
// the interpreter, a dict is read as one and any other mapping through its subscript.
inline object builtin(handle module, const identifier &name) {
    PyObject *bound = PyDict_GetItemWithError(PyModule_GetDict(module.ptr()), detail::builtins_name.get().ptr());
    if (bound == nullptr) {
        if (PyErr_Occurred()) {
            throw error_already_set();
        }
        detail::raise_undefined(name);
    }
    // Owned across the lookup, which may run code that rebinds or deletes `__builtins__`.
    const object builtins = object::borrow(handle(bound));
    PyObject *const names = PyModule_Check(builtins.ptr()) ? PyModule_GetDict(builtins.ptr()) : builtins.ptr();
    if (PyDict_CheckExact(names)) {
        PyObject *value = PyDict_GetItemWithError(names, name.get().ptr());
        if (value == nullptr && !PyErr_Occurred()) {
            detail::raise_undefined(name);
        }
        return object::steal(Py_XNewRef(value));
    }
    PyObject *value = PyObject_GetItem(names, name.get().ptr());
    if (value == nullptr && PyErr_ExceptionMatches(PyExc_KeyError)) {
        PyErr_Clear();
        detail::raise_undefined(name);
    }
    return object::steal(value);
}

inline object global(handle module, const identifier &name) {
    PyObject *value = PyDict_GetItemWithError(PyModule_GetDict(module.ptr()), name.get().ptr());
    if (value == nullptr && PyErr_Occurred()) {
        throw error_already_set();
    }
    return value == nullptr ? builtin(module, name) : object::borrow(handle(value));
}

inline void print(handle module, handle line) {
    static const identifier print_name{"print"};
    call(global(module, print_name), line);
}

inline void print(handle module, const char *line) { print(module, str(line)); }

}  // namespace py
