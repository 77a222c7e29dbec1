/*
 * Turns the texts and bit masks of the two chance tables into Python objects. Each text column
 * becomes an array of identifiers in row order, so a lookup is plain indexing by chance or by
 * pair, while number lists and sets are built anew on every call.
 */
#include "chances.hpp"

#include <utility>

#include "../common/protocol.hpp"

namespace quorvane::chances {

namespace {

template <typename Row, std::size_t N, std::size_t... I>
constexpr std::array<py::identifier, N> interned(const std::array<Row, N> &rows, const char *Row::*text,
                                                 std::index_sequence<I...>) {
    // The member pointer picks the column and the pack expands to one identifier per row: for
    // `pairs`, rows 0, 1 and 2.
    return {py::identifier(rows[I].*text)...};
}

// The texts of one column of `rows`, as identifiers in the same order.
template <typename Row, std::size_t N>
constexpr std::array<py::identifier, N> interned(const std::array<Row, N> &rows, const char *Row::*text) {
    return interned(rows, text, std::make_index_sequence<N>());
}

const std::array option_values = interned(table, &chance_row::option_value);
const std::array click_services = interned(table, &chance_row::click_service);
const std::array follow_options = interned(pairs, &pair_row::follow_option);
const std::array follow_selectors = interned(pairs, &pair_row::follow_selector);

}  // namespace

// The enum value serves as the index because `table_is_consistent` makes the build fail unless row
// i holds chance i.
const py::identifier &option_value(chance area) { return option_values[static_cast<std::size_t>(area)]; }

const py::identifier &click_service(chance area) { return click_services[static_cast<std::size_t>(area)]; }

// Both chances of a pair share an entry: even and odd each give index 1, "Zephrant FTW Parity".
const py::identifier &follow_option(chance area) { return follow_options[pair_index(area)]; }

const py::identifier &follow_selector(chance area) { return follow_selectors[pair_index(area)]; }

py::object numbers_of(chance area) {
    const number_set numbers = row(area).numbers;
    py::object list = py::new_list();
    for (long number = 1; number <= 36; ++number) {
        // For `second_half` bits 19 to 36 are set, so the list runs from 19 to 36.
        if ((numbers >> number) & 1) {
            py::append(list, py::integer(number));
        }
    }
    return list;
}

// The set takes its own references to the numbers, so the temporary list can go once it is built.
py::object number_set_of(chance area) { return py::object::steal(PySet_New(numbers_of(area).ptr())); }

}  // namespace quorvane::chances
