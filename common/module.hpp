// What the modules' definitions, execution steps and function tables are made of.
#pragma once

#include "globals.hpp"

namespace py {

using unary_function = PyObject *(*)(PyObject *module, PyObject *argument);
using fastcall_function = PyObject *(*)(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);

// A function taking exactly one positional argument; the interpreter rejects any other call.
inline PyMethodDef function(const char *name, unary_function body, const char *doc = nullptr) noexcept {
    return {name, body, METH_O, doc};
}

// A function taking its arguments by position or keyword, bound by a py::signature.
inline PyMethodDef function(const char *name, fastcall_function body, const char *doc = nullptr) noexcept {
    // The table stores every entry as PyCFunction; the flags tell the interpreter the real type.
    return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(body)), METH_FASTCALL | METH_KEYWORDS,
            doc};
}

// The execution step of a module whose `Body` binds everything itself, in order, once the module
// has its builtins: a failure leaves the exception set and the module unimported. No C++
// exception escapes.
template <void (*Body)(handle module)>
int execution_step(PyObject *module) noexcept {
    try {
        bind_builtins(handle(module));
        Body(handle(module));
        return 0;
    } catch (...) {
        set_error_for_current_exception();
        return -1;
    }
}

// The definition of a module made entirely by its execution step: no docstring, no per-module
// state, and no method table, since the step adds the functions after what it imports.
inline PyModuleDef executed_module(const char *name, PyModuleDef_Slot *slots) noexcept {
    return {
        .m_base = PyModuleDef_HEAD_INIT,
        .m_name = name,
        .m_doc = nullptr,
        .m_size = 0,
        .m_methods = nullptr,
        .m_slots = slots,
        .m_traverse = nullptr,
        .m_clear = nullptr,
        .m_free = nullptr,
    };
}

// The module `function` is bound to when it is a module function made from `body` (by any
// instance of the module); a null handle when it is anything else, such as a replacement.
inline handle module_of(handle function, fastcall_function body) noexcept {
    PyObject *const candidate = function.ptr();
    if (PyCFunction_Check(candidate) &&
        PyCFunction_GET_FUNCTION(candidate) == reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(body))) {
        return handle(PyCFunction_GET_SELF(candidate));
    }
    return handle();
}

inline object import(const char *name) { return object::steal(PyImport_ImportModule(name)); }

inline void add(handle module, const char *name, handle value) {
    check(PyModule_AddObjectRef(module.ptr(), name, value.ptr()));
}

}  // namespace py
