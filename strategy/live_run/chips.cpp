/*
 * Lays a stake as single chip clicks and takes it off the run's balance. The two steps are
 * separate and placing comes first, so an exception during the clicks leaves the balance
 * uncharged.
 */
#include "chips.hpp"

namespace quorvane::live_run {

namespace {
const py::identifier items{"items"};

// How many times `range(count)` runs.
Py_ssize_t chip_count(py::handle count) {
    const Py_ssize_t chips = PyNumber_AsSsize_t(count.ptr(), PyExc_OverflowError);
    // -1 is also a valid count, so only a pending error marks failure; a real -1 places no chip.
    if (chips == -1 && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return chips;
}
}  // namespace

void place_stake(run_state &run, const py::number &amount, const std::function<void()> &place_chip) {
    const py::object unit_counts_dict =
        run.spinwright.find_best_combination(run.casino, run.table, run.currency, amount, run.version);
    const py::object entries = py::iterate(py::call_method(unit_counts_dict, items));
    while (const py::object entry = py::next(entries)) {
        const auto [base_unit_1, count] = py::unpack_pair(entry);
        run.spinwright.click_at_base_unit(run.casino, run.table, run.currency, base_unit_1, run.balance,
                                          run.initial_balance, run.version);
        // With {5: 2, 1: 3} the 5 chip is selected and placed twice, then the 1 chip three times.
        for (Py_ssize_t chip = 0, chips = chip_count(count); chip < chips; ++chip) {
            place_chip();
        }
    }
}

// The outer rounding stops binary fractions from piling up: 0.3 - 0.1 gives 0.19999999999999998,
// stored as 0.2.
void charge_stake(run_state &run) { run.balance = py::round(run.balance - py::round(run.bet_amount, 2), 2); }

}  // namespace quorvane::live_run
