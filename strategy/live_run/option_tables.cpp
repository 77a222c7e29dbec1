/*
 * Builds two dictionaries keyed by option value: one gives the callable that serves an even-money
 * option, the other the numbers of each chance. The callables are looked up while the map is built
 * and kept in it.
 */
#include "option_tables.hpp"

#include "../../common/globals.hpp"
#include "../chances.hpp"

namespace quorvane::live_run {

namespace {

// PyDict_SetItem takes its own references, so a temporary may be passed as `value`.
void set_entry(py::handle table, const py::identifier &option, py::handle value) {
    py::check(PyDict_SetItem(table.ptr(), option.get().ptr(), value.ptr()));
}

}  // namespace

py::object make_function_map(py::handle module, const host::spinwright &spinwright) {
    py::object function_map = py::object::steal(PyDict_New());
    for (const chances::pair_row &pair : chances::pairs) {
        set_entry(function_map, chances::option_value(pair.first), spinwright.clicker(pair.first));
        set_entry(function_map, chances::option_value(pair.second), spinwright.clicker(pair.second));
        // A pair shares one follow option, filed through its first chance. The selector takes five
        // arguments where a clicker takes casino and table, so callers must check the option's
        // group before calling an entry.
        set_entry(function_map, chances::follow_option(pair.first),
                  py::global(module, chances::follow_selector(pair.first)));
    }
    return function_map;
}

py::object make_result_map() {
    py::object result_map = py::object::steal(PyDict_New());
    for (const chances::chance_row &row : chances::table) {
        set_entry(result_map, chances::option_value(row.area), chances::numbers_of(row.area));
    }
    return result_map;
}

}  // namespace quorvane::live_run
