// The interpreter's truth test, comparisons and container operations, raising as it does.
#pragma once

#include "reference.hpp"

namespace py {

inline bool truthy(handle value) { return check(PyObject_IsTrue(value.ptr())) != 0; }

// `a op b` followed by the truth test of its result, as in an `if` statement.
inline bool compare(handle a, handle b, int op) {
    return truthy(object::steal(PyObject_RichCompare(a.ptr(), b.ptr(), op)));
}

inline bool equals(handle a, handle b) { return compare(a, b, Py_EQ); }

// `item in container`.
inline bool contains(handle container, handle item) {
    return check(PySequence_Contains(container.ptr(), item.ptr())) != 0;
}

inline Py_ssize_t length(handle container) {
    Py_ssize_t size = PyObject_Size(container.ptr());
    if (size < 0) {
        throw error_already_set();
    }
    return size;
}

inline object new_list() { return object::steal(PyList_New(0)); }

inline void append(handle list, handle item) { check(PyList_Append(list.ptr(), item.ptr())); }

inline object item(handle container, Py_ssize_t index) {
    return object::steal(PySequence_GetItem(container.ptr(), index));
}

inline object iterate(handle iterable) { return object::steal(PyObject_GetIter(iterable.ptr())); }

// The next item of `iterator`, or a null object once it is exhausted.
inline object next(handle iterator) {
    PyObject *item = PyIter_Next(iterator.ptr());
    if (item == nullptr && PyErr_Occurred()) {
        throw error_already_set();
    }
    return item == nullptr ? object() : object::steal(item);
}

}  // namespace py
