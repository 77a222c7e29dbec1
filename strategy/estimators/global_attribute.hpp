// `name.attribute`, with `name` a global of the module, as Python code reads it at every use
// (`Spinwright.fibonacci`, `random.choice`), kept between uses while nothing it was read from has
// changed.
#pragma once

#include <cstdint>

#include "../../common/identifier.hpp"
#include "change_watch.hpp"

namespace quorvane::estimators {

class global_attribute {
public:
    global_attribute(py::handle module, const py::identifier &name, const py::identifier &attribute) noexcept
        : module_(module), name_(name), attribute_(attribute) {}

    // The value a lookup made now would give. It is kept while the name is an entry of the
    // module's namespace, its value a plain module (whose type, unlike a subclass's, defines no
    // attribute of its own) with the attribute in its namespace, and neither namespace changed;
    // in every other case each use looks it up afresh.
    py::handle get() {
        if (version_ != change_watch::version() || !PyModule_CheckExact(owner_.ptr())) {
            look_up();
        }
        return value_;
    }

private:
    void look_up();

    py::handle module_;
    const py::identifier &name_;
    const py::identifier &attribute_;
    py::object owner_;  // what `name` was bound to at the lookup
    py::object value_;
    std::uint64_t version_ = change_watch::never_current;
};

}  // namespace quorvane::estimators
