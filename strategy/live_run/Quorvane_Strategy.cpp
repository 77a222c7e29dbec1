/*
 * Plays a whole live session from one Python call: binds the arguments, resolves the options, then
 * alternates the loop condition with one betting pass until the condition fails, and ends the run.
 * The steps share one run_state, built by set_up; a refused option returns before it exists.
 */
#include "../../common/signature.hpp"
#include "betting_cycle.hpp"
#include "live_run.hpp"
#include "options.hpp"
#include "refusal.hpp"
#include "run_end.hpp"
#include "set_up.hpp"

namespace quorvane::live_run {

namespace {

// Arguments are unpacked by position below, so this order has to match the structured binding
// there.
constexpr py::signature<11> signature{"Quorvane_Strategy",
                                      {"casino", "table", "currency", "base_unit", "initial_balance", "goal",
                                       "max_loss", "number", "to_addr", "version", "liveStats"}};

py::object play_live_run(py::handle module, const run_arguments &given) {
    run_options options = take_options(module, given.number);
    if (waits_on_pragmatic_table(options, given.table)) {
        refuse_wait_option(module);
        return py::none();
    }
    // `options` is moved from here and must not be read afterwards.
    run_state run = set_up(module, given, std::move(options));
    while (may_bet_again(run)) {
        // Lets a pending Ctrl+C surface between passes, before another bet is started.
        py::check_signals();
        play_pass(run);
    }
    end_run(run);
    return py::none();
}

}  // namespace

PyObject *Quorvane_Strategy(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return py::guarded([&] {
        const auto [casino, table, currency, base_unit, initial_balance, goal, max_loss, number, to_addr, version,
                    liveStats] = signature.bind(args, nargs, kwnames);
        return play_live_run(py::handle(module), {casino, table, currency, base_unit, initial_balance, goal, max_loss,
                                                  number, to_addr, version, liveStats});
    });
}

}  // namespace quorvane::live_run
