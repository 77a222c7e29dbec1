#include "option_tables.hpp"

#include "../../common/globals.hpp"
#include "../selection/chances.hpp"
#include "option_values.hpp"

namespace quorvane::live_run {

namespace {

namespace names {
const py::identifier bet_on_last_color{"bet_on_last_color"};
const py::identifier bet_on_last_parity{"bet_on_last_parity"};
const py::identifier bet_on_last_range{"bet_on_last_range"};
}  // namespace names

void set_entry(py::handle table, const py::identifier &option, py::handle value) {
    py::check(PyDict_SetItem(table.ptr(), option.get().ptr(), value.ptr()));
}

}  // namespace

py::object make_function_map(py::handle module, const host::spinwright &spinwright) {
    using host::chance;
    py::object function_map = py::object::steal(PyDict_New());
    set_entry(function_map, options::red, spinwright.clicker(chance::red));
    set_entry(function_map, options::black, spinwright.clicker(chance::black));
    set_entry(function_map, options::ftw_color, py::global(module, names::bet_on_last_color));
    set_entry(function_map, options::even, spinwright.clicker(chance::even));
    set_entry(function_map, options::odd, spinwright.clicker(chance::odd));
    set_entry(function_map, options::ftw_parity, py::global(module, names::bet_on_last_parity));
    set_entry(function_map, options::low, spinwright.clicker(chance::first_half));
    set_entry(function_map, options::high, spinwright.clicker(chance::second_half));
    set_entry(function_map, options::ftw_range, py::global(module, names::bet_on_last_range));
    return function_map;
}

py::object make_result_map() {
    using host::chance;
    py::object result_map = py::object::steal(PyDict_New());
    set_entry(result_map, options::red, selection::numbers_of(chance::red));
    set_entry(result_map, options::black, selection::numbers_of(chance::black));
    set_entry(result_map, options::even, selection::numbers_of(chance::even));
    set_entry(result_map, options::odd, selection::numbers_of(chance::odd));
    set_entry(result_map, options::low, selection::numbers_of(chance::first_half));
    set_entry(result_map, options::high, selection::numbers_of(chance::second_half));
    return result_map;
}

}  // namespace quorvane::live_run
