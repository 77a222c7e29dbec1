/*
 * Closes a run by turning its final state into a graph point, an outcome word, a saved record and
 * an e-mail. `end_run` drives the helpers in order: the last point goes in first, so that both the
 * graph and the saved series contain it. Outcome and duration are worked out once and shared by
 * the record and the e-mail.
 */
#include "run_end.hpp"

#include "../../common/names.hpp"
#include "clock.hpp"

namespace quorvane::live_run {

namespace {

// The order of the tests matters. With 100 at the start, a goal of 20, a maximum loss of 50 and a
// next stake of 10, a balance of 120 is "Won", and 55 is "Lost" because 55 - 10 falls below 50. An
// unchanged 100 is "Tied", even when the next stake would break the loss limit.
const char *outcome_of(const run_state &run) {
    if (run.balance >= run.initial_balance + run.goal) {
        return "Won";
    }
    if (run.balance - run.bet_amount < run.initial_balance - run.max_loss && run.balance != run.initial_balance) {
        return "Lost";
    }
    if (run.balance == run.initial_balance) {
        return "Tied";
    }
    // The loop stopped because the next stake was above the table's even-money limit.
    return "Table Limit";
}

// The conversion drops the fraction: 90.8 seconds become 90.
py::object elapsed_whole_seconds(const run_state &run) {
    const py::number elapsed = current_time(run.module) - run.start_time;
    return py::object::steal(PyNumber_Long(elapsed.get().ptr()));
}

// A variable set to an empty string counts as not set.
py::object sender_address(py::handle module) {
    py::object configured =
        py::call_method(py::global(module, py::names::os), py::names::getenv, py::str(sender_address_variable));
    return py::truthy(configured) ? std::move(configured) : py::str(default_sender_address);
}

// date, casino, strategy, base unit, initial balance, goal, final balance, outcome, duration
py::object run_record(const run_state &run, py::handle date, py::handle outcome, py::handle duration) {
    const py::object strategy = py::str("Quorvane");
    const py::handle fields[] = {
        date, run.casino, strategy, run.base_unit, run.initial_balance, run.goal, run.balance, outcome, duration,
    };
    py::object record = py::new_list();
    for (py::handle field : fields) {
        py::append(record, field);
    }
    return record;
}

}  // namespace

void end_run(run_state &run) {
    record_point(run);
    if (run.live_graph) {
        run.live_graph->update_graph(run.spins, run.balances, py::integer(0));
        run.live_graph->keep_alive();
    }
    const py::object outcome = py::str(outcome_of(run));
    const py::object duration = run.spinwright.format_time(elapsed_whole_seconds(run));
    const py::object date = todays_date(run.module);
    run.spinwright.save_balance(run.spins);
    run.spinwright.save_balance(run.balances);
    run.spinwright.save_data(run_record(run, date, outcome, duration));
    const py::object strategy = py::str("Quorvane");
    run.spinwright.send_email({run.casino, run.table, run.to_addr, outcome, run.currency, run.base_unit,
                               run.initial_balance, run.balance, run.goal, duration, strategy},
                              sender_address(run.module));
    // Comes last so that the records are saved and the e-mail call made before the window's loop
    // takes over.
    if (run.live_graph) {
        run.live_graph->run();
    }
}

}  // namespace quorvane::live_run
