// The settlement rules of the strategy.
//
// Even-money bets climb one Fibonacci step after each loss. A win at step 0 starts over: the
// next even-money bet waits for a start signal again. A win after losses keeps the step and
// moves the next bet to two dozens at twice the stake of that step. The dozen bet then either
// wins, resetting the progression to step 0, or loses, climbing one more step; either way play
// returns to the even-money chance behind a start signal.
//
// Stakes are charged when placed, so a win pays back the stake with its winnings.
#include "settlement.hpp"

#include <utility>

#include "../../common/globals.hpp"
#include "../names.hpp"
#include "clock.hpp"
#include "option_values.hpp"

namespace quorvane::live_run {

namespace {

py::number fibonacci(const run_state &run) { return py::number(run.spinwright.fibonacci(py::integer(run.step))); }

py::number base_unit(const run_state &run) { return py::number::borrow(run.base_unit); }

// The even-money stake of the step reached.
py::number stake_at_step(const run_state &run) { return py::round(base_unit(run) * fibonacci(run), 2); }

// The dozen stake after a win at a step above 0: twice the stake of that step, half on each dozen.
py::number dozen_stake(const run_state &run) { return py::round(2 * base_unit(run) * fibonacci(run), 2); }

// The stake, charged when the chips were placed, comes back with an equal win.
void collect_even_money_win(run_state &run) { run.balance = py::round(run.balance + 2 * run.bet_amount, 2); }

void win_plain(run_state &run) {
    if (run.step == 0) {
        run.phase = run_phase::even_money_behind_signal;
        run.bet_amount = py::round(base_unit(run), 2);
    } else {
        run.phase = run_phase::dozens;
    }
    collect_even_money_win(run);
    if (run.step != 0) {
        run.bet_amount = dozen_stake(run);
    }
    // The next even-money bet takes its chance from a new scan of all chances.
    if (run.any_even_bet) {
        run.even_bet = py::object::borrow(options::any_even_bet.get());
    }
}

void win_follow(run_state &run) {
    if (run.step == 0) {
        run.phase = run_phase::even_money_behind_signal;
    } else {
        run.phase = run_phase::dozens;
    }
    collect_even_money_win(run);
    if (run.step != 0) {
        run.bet_amount = dozen_stake(run);
    }
}

// Also the zero, which on a la partage table gives back half of the stake.
void lose_even_money(run_state &run) {
    ++run.step;
    run.phase = run_phase::even_money_progression;
    if (py::contains(run.spinwright.la_partage_tables(), run.table) && py::equals(run.result, py::integer(0))) {
        const py::number half(py::object::steal(PyFloat_FromDouble(0.5)));
        run.balance = run.balance + py::round(run.bet_amount * half, 2);
    }
    run.bet_amount = stake_at_step(run);
}

void settle_even_money(run_state &run) {
    switch (group_of(run.even_bet)) {
    case bet_group::plain:
        if (py::contains(py::object::steal(PyObject_GetItem(run.result_map.ptr(), run.even_bet.ptr())), run.result)) {
            win_plain(run);
        } else {
            lose_even_money(run);
        }
        break;
    case bet_group::follow:
        // A stake the host made into no chip at all asked no selector: no chance was ever chosen.
        if (!run.last_list) {
            break;
        }
        if (py::contains(run.last_list, run.result)) {
            win_follow(run);
        } else {
            lose_even_money(run);
        }
        break;
    default:
        // "Zephrant Any Even Bet" before a scan chose its chance: nothing was bet.
        break;
    }
}

// Half the stake on each of two dozens: the winning half pays 2 to 1 and comes back, the
// other half is lost, so the balance gains three halves of the stake.
void settle_dozens(run_state &run) {
    run.phase = run_phase::even_money_behind_signal;
    const py::object dozen = py::call(py::global(run.module, quorvane::names::get_dozen), run.result);
    if (py::contains(run.dozens, dozen)) {
        run.step = 0;
        run.balance = py::round(run.balance + 3 * run.bet_amount / 2, 2);
    } else {
        ++run.step;
    }
    run.bet_amount = stake_at_step(run);
}

}  // namespace

void settle_spin(run_state &run) {
    if (!py::truthy(run.spinwright.bet_time_closed(run.casino, run.table, run.option))) {
        return;
    }
    if (!py::truthy(run.spinwright.can_I_bet(run.casino, run.table, run.option))) {
        return;
    }
    ++run.spin;
    sleep(run.module, 0.5);
    run.result = run.spinwright.result_check(run.casino, run.table, py::integer(1));
    py::append(run.results, run.result);
    // When betting was not open as the pass asked, nothing stands on this spin: its result is
    // watched, but no stake was charged, so nothing is won or lost and the progression stays.
    if (!std::exchange(run.bet_standing, false)) {
        return;
    }
    if (run.phase == run_phase::dozens) {
        settle_dozens(run);
    } else {
        settle_even_money(run);
    }
}

}  // namespace quorvane::live_run
