#include "option_tables.hpp"

#include <initializer_list>

#include "../../common/globals.hpp"
#include "../../common/protocol.hpp"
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

py::object numbers(std::initializer_list<long> values) {
    py::object list = py::new_list();
    for (long value : values) {
        py::append(list, py::integer(value));
    }
    return list;
}

py::object numbers_from(long first, long last, long by) {
    py::object list = py::new_list();
    for (long value = first; value <= last; value += by) {
        py::append(list, py::integer(value));
    }
    return list;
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
    py::object result_map = py::object::steal(PyDict_New());
    set_entry(result_map, options::red, numbers({1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36}));
    set_entry(result_map, options::black,
              numbers({2, 4, 6, 8, 10, 11, 13, 15, 17, 20, 22, 24, 26, 28, 29, 31, 33, 35}));
    set_entry(result_map, options::even, numbers_from(2, 36, 2));
    set_entry(result_map, options::odd, numbers_from(1, 35, 2));
    set_entry(result_map, options::low, numbers_from(1, 18, 1));
    set_entry(result_map, options::high, numbers_from(19, 36, 1));
    return result_map;
}

}  // namespace quorvane::live_run
