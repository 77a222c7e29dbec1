/*
 * Picks the pair of dozens for the next dozen bet, as a sequence that play_dozens reads at
 * positions 0 and 1. One option looks back through past results for two distinct dozens, from the
 * table or from the run's own list; any other value of dozen_bet takes the two dozens that the
 * last result missed. Nothing in the run is changed here.
 */
#include "dozen_choice.hpp"

#include "../../common/globals.hpp"
#include "../names.hpp"
#include "../utilities.hpp"
#include "clock.hpp"
#include "option_values.hpp"

namespace quorvane::live_run {

namespace {

namespace names {
const py::identifier last_two_hit{"last_two_hit"};
const py::identifier first_two_dozens{"first_two_dozens"};
}  // namespace names

constexpr long deepest_history_read = 13;

py::object dozen_list(std::initializer_list<py::handle> dozens) {
    py::object list = py::new_list();
    for (py::handle dozen : dozens) {
        py::append(list, dozen);
    }
    return list;
}

py::object last_two_hit(const run_state &run, py::handle dozens) {
    return py::call(py::global(run.module, names::last_two_hit), dozens);
}

// Reads the table's history newest first, half a second before each read, until two distinct
// dozens have been seen or 13 results have been read.
py::object dozens_from_table_history(const run_state &run) {
    const py::object read = py::new_list();
    // Positions start at 1, the newest. A full read sleeps 13 times 0.5, so 6.5 seconds in all.
    for (long position = 1; position <= deepest_history_read; ++position) {
        sleep(run.module, 0.5);
        const py::object result = run.spinwright.result_check(run.casino, run.table, py::integer(position));
        py::append(read, py::call(py::global(run.module, quorvane::names::get_dozen), result));
        // Checked after each read to stop early: dozens 2, 2, 3 end the loop at the third read.
        if (py::length(last_two_hit(run, read)) == 2) {
            break;
        }
    }
    py::object last_two = last_two_hit(run, read);
    switch (py::length(last_two)) {
    case 2:
        return last_two;
    // One dozen filled the whole history, so the first of the other two completes the pair.
    case 1: {
        const py::object only = py::subscript(last_two, 0);
        return dozen_list({only, py::subscript(utilities::dozens_other_than(only), 0)});
    }
    // No dozen came out of the reads; a fixed pair still gives the bet two places to go.
    default:
        return dozen_list({py::integer(1), py::integer(3)});
    }
}

// On "Stake_us" the history is the run's own `results`, given newest first.
py::object dozens_from_run_results(const run_state &run) {
    // PySequence_List makes a new list, so the reversal leaves the run's own `results` in its
    // oldest-first order.
    const py::object newest_first = py::object::steal(PySequence_List(run.results.ptr()));
    py::check(PyList_Reverse(newest_first.ptr()));
    return py::call(py::global(run.module, names::first_two_dozens), newest_first);
}

}  // namespace

py::object choose_dozens(const run_state &run) {
    if (py::equals(run.dozen_bet, options::ftw_dozens.get())) {
        return host::is_stake_us(run.casino) ? dozens_from_run_results(run) : dozens_from_table_history(run);
    }
    return utilities::dozens_other_than(py::call(py::global(run.module, quorvane::names::get_dozen), run.result));
}

}  // namespace quorvane::live_run
