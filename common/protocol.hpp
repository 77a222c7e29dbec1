// The interpreter's truth test, comparisons and container operations, raising as it does.
#pragma once

#include <utility>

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

// The entry `key` of the dict `dict`, or a null object when it has none. Finding it compares keys,
// which can run any code, even code that empties the dict: the entry is owned as it is found.
inline object dict_entry(handle dict, handle key) {
    PyObject *const found = PyDict_GetItemWithError(dict.ptr(), key.ptr());
    if (found == nullptr && PyErr_Occurred()) {
        throw error_already_set();
    }
    return object::borrow(handle(found));
}

inline void append(handle list, handle item) { check(PyList_Append(list.ptr(), item.ptr())); }

inline object item(handle container, Py_ssize_t index) {
    return object::steal(PySequence_GetItem(container.ptr(), index));
}

// `container[index]`, through the mapping protocol as the subscript operator does.
inline object subscript(handle container, long index) {
    return object::steal(PyObject_GetItem(container.ptr(), integer(index).ptr()));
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

// `first, second = value`, as the interpreter unpacks it: an exact tuple or list of two by its
// items, anything else through its iterator, which is asked for a third item at most (an endless
// one is no different), with the interpreter's errors for anything but two items.
inline std::pair<object, object> unpack_pair(handle value) {
    PyObject *const v = value.ptr();
    if ((PyTuple_CheckExact(v) || PyList_CheckExact(v)) && Py_SIZE(v) == 2) {
        PyObject *const *items = PySequence_Fast_ITEMS(v);
        return {object::borrow(handle(items[0])), object::borrow(handle(items[1]))};
    }
    PyObject *const iterator = PyObject_GetIter(v);
    if (iterator == nullptr && PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(v)->tp_iter == nullptr &&
        !PySequence_Check(v)) {
        raise_format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(v)->tp_name);
    }
    const object items = object::steal(iterator);
    object first = next(items);
    if (!first) {
        raise(PyExc_ValueError, "not enough values to unpack (expected 2, got 0)");
    }
    object second = next(items);
    if (!second) {
        raise(PyExc_ValueError, "not enough values to unpack (expected 2, got 1)");
    }
    if (next(items)) {
        raise(PyExc_ValueError, "too many values to unpack (expected 2)");
    }
    return {std::move(first), std::move(second)};
}

}  // namespace py
