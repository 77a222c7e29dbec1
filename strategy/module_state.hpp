// What each instance of the strategy module keeps besides its namespace.
#pragma once

#include "estimators/stock_generator.hpp"

namespace quorvane::strategy {

// Zeroed memory is the state of an instance not yet executed.
struct module_state {
    estimators::stock_generator stock;
    bool counted_by_change_watch;  // the instance was counted among its interpreter's watcher users

    static module_state &of(py::handle module) noexcept {
        return *static_cast<module_state *>(PyModule_GetState(module.ptr()));
    }
};

}  // namespace quorvane::strategy
