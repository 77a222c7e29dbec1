#include "betting_cycle.hpp"

#include "../../common/globals.hpp"
#include "chips.hpp"
#include "clock.hpp"
#include "dozen_choice.hpp"
#include "option_values.hpp"
#include "settlement.hpp"

namespace quorvane::live_run {

namespace {

namespace names {
const py::identifier scan_n_numbers{"scan_n_numbers"};
const py::identifier scan_n_numbers_all_even_bets{"scan_n_numbers_all_even_bets"};
}  // namespace names

// Holds the bet back until the table shows the start signal: for a plain option a run of
// misses on its chance; for "Zephrant Any Even Bet" a chance missing for a whole window, which
// becomes the chance bet. A follow option never waits.
void wait_for_start_signal(run_state &run) {
    if (!(py::compare(run.scan_times, py::integer(0), Py_GT) && run.phase == run_phase::even_money_behind_signal)) {
        return;
    }
    const py::object just_start = py::boolean(run.just_start);
    switch (group_of(run.even_bet)) {
    case bet_group::plain:
        py::call(py::global(run.module, names::scan_n_numbers), run.casino, run.table, run.currency, run.balance,
                 run.initial_balance, run.version, run.even_bet, run.scan_times, just_start);
        break;
    case bet_group::any_even_bet:
        py::print(run.module, "scanning...");
        run.even_bet =
            py::call(py::global(run.module, names::scan_n_numbers_all_even_bets), run.casino, run.table, run.currency,
                     run.balance, run.initial_balance, run.version, run.scan_times, just_start);
        py::print(run.module, "done");
        break;
    default:
        break;
    }
}

// The entry of `even_bet` in the function map. Without one no chip could be placed, and the
// stake must not be charged for chips that never reached the table.
py::object bet_placer(const run_state &run) {
    PyObject *placer = PyDict_GetItemWithError(run.function_map.ptr(), run.even_bet.ptr());
    if (placer == nullptr && !PyErr_Occurred()) {
        py::raise_format(PyExc_ValueError, "no chip can be placed on %R: it is not one of the even-money options",
                         run.even_bet.ptr());
    }
    if (placer == nullptr) {
        throw py::error_already_set();
    }
    return py::object::borrow(py::handle(placer));
}

// The selector may add to the run's `results` (on "Stake_us" it keeps the history there).
py::object ask_selector(run_state &run, py::handle selector, bool just_start) {
    return py::call(selector, run.casino, run.table, py::boolean(just_start), run.result, run.results);
}

// A follow selector decides the chance anew for every chip and clicks it itself. It has no
// chance to follow while the run knows no last hit (betting was closed on the first pass);
// asked as on the first spin, it reads the last hit from the table.
void place_follow_chip(run_state &run, py::handle selector) {
    py::object choice = ask_selector(run, selector, run.just_start);
    if (choice.is(py::handle(Py_None)) && !run.just_start) {
        choice = ask_selector(run, selector, true);
    }
    if (choice.is(py::handle(Py_None))) {
        py::raise_format(PyExc_RuntimeError, "%R found no last hit to follow on the table; the chip was not placed",
                         run.even_bet.ptr());
    }
    auto [last_list, last_region] = py::unpack_pair(choice);
    run.last_list = std::move(last_list);
    run.option = window_option(last_region);
}

void play_even_money(run_state &run) {
    wait_for_start_signal(run);
    run.option = window_option(run.even_bet);
    const py::object placer = bet_placer(run);
    const bool follows = group_of(run.even_bet) == bet_group::follow;
    place_stake(run, py::round(run.bet_amount, 2), [&] {
        if (follows) {
            place_follow_chip(run, placer);
        } else {
            py::call(placer, run.casino, run.table);
        }
    });
    charge_stake(run);
}

// Half the stake on each of the two dozens, clicked in turn chip by chip.
void play_dozens(run_state &run) {
    run.dozens = choose_dozens(run);
    const py::object first = py::subscript(run.dozens, 0);
    const py::object second = py::subscript(run.dozens, 1);
    place_stake(run, py::round(run.bet_amount / 2, 2), [&] {
        run.spinwright.click_on_twelve(run.casino, run.table, first);
        sleep(run.module, 0.01);
        run.spinwright.click_on_twelve(run.casino, run.table, second);
        sleep(run.module, 0.01);
    });
    charge_stake(run);
}

void place_bets(run_state &run) {
    record_point(run);
    if (!run.just_start && run.live_graph) {
        run.live_graph->update_graph(run.spins, run.balances, py::round(run.bet_amount, 2));
        run.live_graph->keep_alive();
    }
    if (run.phase == run_phase::dozens) {
        play_dozens(run);
    } else {
        play_even_money(run);
    }
}

}  // namespace

bool may_bet_again(const run_state &run) {
    return run.balance >= (run.initial_balance - run.max_loss) + run.bet_amount &&
           run.balance < run.initial_balance + run.goal && run.bet_amount <= run.max_color;
}

void play_pass(run_state &run) {
    if (py::truthy(run.spinwright.can_I_bet(run.casino, run.table, run.option))) {
        place_bets(run);
        run.bet_standing = true;
    }
    run.just_start = false;
    settle_spin(run);
}

}  // namespace quorvane::live_run
