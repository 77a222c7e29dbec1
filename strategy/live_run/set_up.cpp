/*
 * Turns the caller's arguments and the chosen options into the state that the main loop works on.
 * `set_up` first derives everything that depends on the options or the host, then moves it into
 * one `run_state`. Only then does it wait for the table to become readable and open the statistics
 * window, since both steps read from that state. The clock starts before the wait, so time spent
 * in light mode counts towards the run's duration.
 */
#include "set_up.hpp"

#include "clock.hpp"
#include "option_tables.hpp"
#include "option_values.hpp"

namespace quorvane::live_run {

namespace {

// element 6 of the host's stake limits is the largest stake on an even-money chance
constexpr long even_money_limit = 6;

py::number cents(py::handle amount) { return py::round(py::number::borrow(amount), 2); }

// Light mode hides the table from the host's reading; the user is told once, and the run
// waits until it is switched off.
void wait_out_light_mode(const run_state &run) {
    bool announced = false;
    while (py::truthy(run.spinwright.is_light(run.casino, run.table))) {
        // Gives Python's signal handlers a turn on each pass, as the wait has no time limit of its
        // own.
        py::check_signals();
        // The message is spoken twice, 7 seconds apart, on the first pass only; later passes just
        // ask the host again.
        if (!announced) {
            run.spinwright.mute(run.casino, run.table);
            run.spinwright.speak_message();
            sleep(run.module, 7L);
            run.spinwright.speak_message();
            announced = true;
        }
    }
}

void open_live_stats(run_state &run, py::handle liveStats) {
    if (!py::truthy(liveStats)) {
        return;
    }
    // The graph opens with spin 0 at the initial balance. This point goes to the window alone and
    // is not added to the run's own series.
    run.live_graph = host::live_graph::open(run.module, run.initial_balance);
    const py::object first_spin = py::new_list();
    py::append(first_spin, py::integer(0));
    const py::object first_balance = py::new_list();
    py::append(first_balance, run.initial_balance);
    run.live_graph->update_graph(first_spin, first_balance, py::integer(0));
    run.live_graph->keep_alive();
}

}  // namespace

run_state set_up(py::handle module, const run_arguments &given, run_options options) {
    const host::spinwright spinwright(module);
    py::number start_time = current_time(module);
    py::object function_map = make_function_map(module, spinwright);
    py::object result_map = make_result_map();
    const py::handle option = window_option(options.even_bet);
    // Kept apart from `even_bet`, which a scan replaces with the chance it chose; `win_plain`
    // relies on this flag to restore the all-chances option. It has to be worked out before
    // `options.even_bet` is moved from below.
    const bool any_even_bet = group_of(options.even_bet) == bet_group::any_even_bet;
    py::number initial_balance = cents(given.initial_balance);
    py::number balance = py::round(initial_balance, 2);
    py::number max_loss = cents(given.max_loss);
    py::number goal = cents(given.goal);
    py::number bet_amount = cents(given.base_unit);
    py::number max_color(py::subscript(spinwright.max_bets(given.casino, given.table), even_money_limit));

    // The initializers must follow the order in which `run_state` declares its fields. Those left
    // out keep their defaults, so a run starts at step 0 and spin 1, behind the start signal, with
    // no chips standing and no graph.
    run_state run{
        .module = module,
        .spinwright = spinwright,
        .casino = given.casino,
        .table = given.table,
        .currency = given.currency,
        .base_unit = given.base_unit,
        .to_addr = given.to_addr,
        .version = given.version,
        .even_bet = std::move(options.even_bet),
        .dozen_bet = std::move(options.dozen_bet),
        .scan_times = std::move(options.scan_times),
        .any_even_bet = any_even_bet,
        .option = option,
        .function_map = std::move(function_map),
        .result_map = std::move(result_map),
        .start_time = std::move(start_time),
        .initial_balance = std::move(initial_balance),
        .goal = std::move(goal),
        .max_loss = std::move(max_loss),
        .balance = std::move(balance),
        .bet_amount = std::move(bet_amount),
        .max_color = std::move(max_color),
    };
    wait_out_light_mode(run);
    open_live_stats(run, given.liveStats);
    return run;
}

}  // namespace quorvane::live_run
