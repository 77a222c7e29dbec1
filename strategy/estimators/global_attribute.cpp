#include "global_attribute.hpp"

#include "../../common/globals.hpp"

namespace quorvane::estimators {

namespace {

// The entry `name` of `namespace_dict`, or a null object when there is none.
py::object entry(py::handle namespace_dict, const py::identifier &name) {
    PyObject *const found = PyDict_GetItemWithError(namespace_dict.ptr(), name.get().ptr());
    if (found == nullptr && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return py::object::borrow(py::handle(found));
}

}  // namespace

void global_attribute::look_up() {
    // Taken first: a change made by code the lookups run leaves what they found out of date.
    const std::uint64_t version = change_watch::version();
    const py::handle globals(PyModule_GetDict(module_.ptr()));
    py::object owner = entry(globals, name_);
    bool keep = owner && change_watch::watch_namespace(globals);
    if (!owner) {
        owner = py::global(module_, name_);  // the builtins, or the NameError
    }
    py::object value;
    if (PyModule_CheckExact(owner.ptr())) {
        const py::handle attributes(PyModule_GetDict(owner.ptr()));
        value = entry(attributes, attribute_);
        keep = keep && value && change_watch::watch_namespace(attributes);
    }
    if (!value) {
        keep = false;
        value = py::getattr(owner, attribute_);
    }
    owner_ = std::move(owner);
    value_ = std::move(value);
    version_ = keep ? version : change_watch::never_current;
}

}  // namespace quorvane::estimators
