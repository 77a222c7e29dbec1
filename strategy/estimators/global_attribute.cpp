#include "global_attribute.hpp"

#include "../../common/globals.hpp"
#include "../../common/protocol.hpp"

namespace quorvane::estimators {

void global_attribute::look_up() {
    // Each namespace is watched before it is read, and the version is taken before the first
    // lookup: a change made by code a lookup runs (a key's __eq__) leaves what was found out of date.
    const py::handle globals(PyModule_GetDict(module_.ptr()));
    bool keep = change_watch::watch_namespace(globals);
    const std::uint64_t version = change_watch::version();
    py::object owner = py::dict_entry(globals, name_.get());
    if (!owner) {
        keep = false;
        owner = py::global(module_, name_);  // the builtins, or the NameError
    }
    py::object value;
    if (PyModule_CheckExact(owner.ptr())) {
        const py::handle attributes(PyModule_GetDict(owner.ptr()));
        keep = keep && change_watch::watch_namespace(attributes);
        value = py::dict_entry(attributes, attribute_.get());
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
