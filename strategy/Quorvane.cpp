// The strategy module: on import it binds the standard and host modules it works with, then
// its functions, in that order. Every function reads these bindings from the module's
// namespace when it runs, so replacing one takes effect on the next call.
#include <array>

#include "../common/globals.hpp"
#include "../common/module.hpp"
#include "estimators/change_watch.hpp"
#include "estimators/estimators.hpp"
#include "estimators/looked_up_names.hpp"
#include "live_run/live_run.hpp"
#include "module_state.hpp"
#include "selection/selection.hpp"
#include "utilities.hpp"

namespace quorvane::strategy {
namespace {

struct binding {
    const char *name;
    const char *module;
    const char *attribute;  // bind this attribute of the module instead of the module itself
};

constexpr std::array imports{
    binding{"Spinwright", "Spinwright", nullptr},
    binding{"time", "time", nullptr},
    binding{"datetime", "datetime", "datetime"},
    binding{"os", "os", nullptr},
    binding{"tk", "tkinter", nullptr},
    binding{"messagebox", "tkinter.messagebox", nullptr},
    binding{"json", "json", nullptr},
    binding{"random", "random", nullptr},
    binding{"Live_Graph", "Live_Graph", nullptr},
};

PyMethodDef functions[] = {
    py::function("read_data_from_file", utilities::read_data_from_file),
    py::function("process_data", utilities::process_data),
    py::function("get_dozen", utilities::get_dozen),
    py::function("last_two_hit", utilities::last_two_hit),
    py::function("first_two_dozens", utilities::first_two_dozens, utilities::first_two_dozens_doc),
    py::function("dozens_other_than_first", utilities::dozens_other_than_first, utilities::dozens_other_than_first_doc),
    py::function("bet_on_last_color", selection::bet_on_last_color),
    py::function("bet_on_last_range", selection::bet_on_last_range),
    py::function("bet_on_last_parity", selection::bet_on_last_parity),
    py::function("scan_n_numbers", selection::scan_n_numbers),
    py::function("scan_n_numbers_all_even_bets", selection::scan_n_numbers_all_even_bets),
    py::function("Quorvane_Strategy", live_run::Quorvane_Strategy),
    py::function("Quorvane_Simulator", estimators::Quorvane_Simulator),
    py::function("Quorvane_Percentage", estimators::Quorvane_Percentage),
    py::function("Quorvane_Optimal_Base_Unit", estimators::Quorvane_Optimal_Base_Unit),
    {nullptr, nullptr, 0, nullptr},
};

void bind_imports(py::handle module) {
    for (const binding &import : imports) {
        py::object imported = py::import(import.module);
        if (import.attribute != nullptr) {
            imported = py::object::steal(PyObject_GetAttrString(imported.ptr(), import.attribute));
        }
        py::add(module, import.name, imported);
    }
}

// The estimators draw natively from generators that draw as the stock one does: what its methods
// are is read from the standard library (the `random` just bound lends its code objects when they
// are the library's), and what plays look up is watched from now on.
void prepare_estimators(py::handle module) {
    module_state &state = module_state::of(module);
    state.stock.capture(py::global(module, estimators::looked_up::random));
    estimators::change_watch::start_for_module();
    state.counted_by_change_watch = true;
}

void bind_module(py::handle module) {
    bind_imports(module);
    py::check(PyModule_AddFunctions(module.ptr(), functions));
    prepare_estimators(module);
}

int traverse(PyObject *module, visitproc visit, void *arg) {
    return module_state::of(py::handle(module)).stock.traverse(visit, arg);
}

int clear(PyObject *module) {
    module_state::of(py::handle(module)).stock.clear();
    return 0;
}

void free_state(void *module) {
    module_state &state = module_state::of(py::handle(static_cast<PyObject *>(module)));
    state.stock.clear();
    if (state.counted_by_change_watch) {
        estimators::change_watch::stop_for_module();
    }
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void *>(py::execution_step<bind_module>)},
    {0, nullptr},
};

PyModuleDef definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "Quorvane",
    .m_doc = nullptr,
    .m_size = sizeof(module_state),
    .m_methods = nullptr,  // the execution step adds the functions after what it imports
    .m_slots = slots,
    .m_traverse = traverse,
    .m_clear = clear,
    .m_free = free_state,
};

}  // namespace
}  // namespace quorvane::strategy

PyMODINIT_FUNC PyInit_Quorvane() { return PyModuleDef_Init(&quorvane::strategy::definition); }
