// Calls and attribute access, as the interpreter's own bytecode performs them.
#pragma once

#include <array>
#include <concepts>
#include <initializer_list>
#include <vector>

#include "identifier.hpp"

namespace py {

inline object getattr(handle target, const identifier &name) {
    // A plain module's attribute is the entry of its namespace: the module type, which cannot be
    // changed, defines no attribute that could take precedence but dunder ones. Anything else
    // (a missing entry, a module's __getattr__, other objects) takes the full lookup.
    if (PyModule_CheckExact(target.ptr()) && name.text()[0] != '_') {
        if (PyObject *value = PyDict_GetItemWithError(PyModule_GetDict(target.ptr()), name.get().ptr())) {
            return object::borrow(handle(value));
        }
        if (PyErr_Occurred()) {
            throw error_already_set();
        }
    }
    return object::steal(PyObject_GetAttr(target.ptr(), name.get().ptr()));
}

// target.name, or a null object when `target` has no such attribute (what hasattr tells).
inline object getattr_if_present(handle target, const identifier &name) {
    PyObject *value = PyObject_GetAttr(target.ptr(), name.get().ptr());
    if (value == nullptr && PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        return object();
    }
    return object::steal(value);
}

// callable(*args), through vectorcall; arguments are borrowed for the call.
template <std::convertible_to<handle>... Args>
object call(handle callable, const Args &...args) {
    // The leading slot lets a bound method prepend `self` without copying the arguments.
    std::array<PyObject *, sizeof...(Args) + 1> argv{nullptr, handle(args).ptr()...};
    return object::steal(PyObject_Vectorcall(callable.ptr(), argv.data() + 1,
                                             sizeof...(Args) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// target.name(*args), looking the method up on `target` at the moment of the call.
template <std::convertible_to<handle>... Args>
object call_method(handle target, const identifier &name, const Args &...args) {
    std::array<PyObject *, sizeof...(Args) + 1> argv{target.ptr(), handle(args).ptr()...};
    return object::steal(PyObject_VectorcallMethod(name.get().ptr(), argv.data(),
                                                   argv.size() | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// callable(*positional, keyword=value), through vectorcall.
inline object call_with_keyword(handle callable, std::initializer_list<handle> positional, const identifier &keyword,
                                handle value) {
    std::vector<PyObject *> argv;
    argv.reserve(positional.size() + 2);
    argv.push_back(nullptr);  // the leading slot of PY_VECTORCALL_ARGUMENTS_OFFSET
    for (handle argument : positional) {
        argv.push_back(argument.ptr());
    }
    argv.push_back(value.ptr());
    const object keywords = object::steal(PyTuple_Pack(1, keyword.get().ptr()));
    return object::steal(PyObject_Vectorcall(callable.ptr(), argv.data() + 1,
                                             positional.size() | PY_VECTORCALL_ARGUMENTS_OFFSET, keywords.ptr()));
}

}  // namespace py
