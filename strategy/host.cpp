/*
 * Turns typed C++ calls into Python calls on two bindings among the module's globals. The
 * spinwright wrappers go through service(), which finds the callable by name, and pass their
 * handles on unchanged; the ones that return an object hand back the raw Python answer for the
 * caller to interpret, while the void ones drop it. live_graph differs: open() looks its class up
 * once, and the object then owns the window it built, so later updates reach that same window.
 */
#include "host.hpp"

#include "../common/globals.hpp"
#include "../common/protocol.hpp"

namespace quorvane::host {

namespace {

namespace names {

const py::identifier Spinwright{"Spinwright"};
// The binding in the module; LiveGraph further down is the class read from it. Both spellings are
// lookup keys, so a change to one compiles and shows up only when the lookup runs.
const py::identifier Live_Graph{"Live_Graph"};
const py::identifier result_check{"result_check"};
const py::identifier is_there_a_difference{"is_there_a_difference"};
const py::identifier save_last_results{"save_last_results"};
const py::identifier max_bets{"max_bets"};
const py::identifier is_light{"is_light"};
const py::identifier la_partage_tables{"la_partage_tables"};
const py::identifier get_base_units{"get_base_units"};
const py::identifier can_I_bet{"can_I_bet"};
const py::identifier bet_time_closed{"bet_time_closed"};
const py::identifier find_best_combination{"find_best_combination"};
const py::identifier click_at_base_unit{"click_at_base_unit"};
const py::identifier click_on_twelve{"click_on_twelve"};
const py::identifier click_at_undo{"click_at_undo"};
const py::identifier fibonacci{"fibonacci"};
const py::identifier mute{"mute"};
const py::identifier speak_message{"speak_message"};
const py::identifier format_time{"format_time"};
const py::identifier save_balance{"save_balance"};
const py::identifier save_data{"save_data"};
const py::identifier send_email{"send_email"};
const py::identifier from_addr{"from_addr"};
const py::identifier LiveGraph{"LiveGraph"};
const py::identifier update_graph{"update_graph"};
const py::identifier keep_alive{"keep_alive"};
const py::identifier run{"run"};
// A value that `casino` is compared with, not the name of a service.
const py::identifier Stake_us{"Stake_us"};

}  // namespace names

}  // namespace

// Python equality, not identity, so an equal string built at run time matches too. Case counts:
// "stake_us" is another casino.
bool is_stake_us(py::handle casino) { return py::equals(casino, names::Stake_us.get()); }

// Two lookups in a row: the binding, then its attribute, so names::mute gives `Spinwright.mute`.
// The callable comes back as an owning object, which keeps it alive through the call even if the
// call replaces the binding.
py::object spinwright::service(const py::identifier &name) const {
    return py::getattr(py::global(module_, names::Spinwright), name);
}

// `k` counts back from the newest result: the dozen choice asks for 1 first, then 2, and so on up
// to 13.
py::object spinwright::result_check(py::handle casino, py::handle table, py::handle k) const {
    return py::call(service(names::result_check), casino, table, k);
}

py::object spinwright::is_there_a_difference(py::handle casino, py::handle table) const {
    return py::call(service(names::is_there_a_difference), casino, table);
}

void spinwright::save_last_results(py::handle casino, py::handle table) const {
    py::call(service(names::save_last_results), casino, table);
}

py::object spinwright::max_bets(py::handle casino, py::handle table) const {
    return py::call(service(names::max_bets), casino, table);
}

py::object spinwright::is_light(py::handle casino, py::handle table) const {
    return py::call(service(names::is_light), casino, table);
}

py::object spinwright::la_partage_tables() const { return py::call(service(names::la_partage_tables)); }

py::object spinwright::get_base_units(py::handle casino, py::handle table, py::handle currency) const {
    return py::call(service(names::get_base_units), casino, table, currency);
}

// Leaves the third argument out altogether instead of passing None, so the host can tell the two
// forms apart by argument count.
py::object spinwright::can_I_bet(py::handle casino, py::handle table) const {
    return py::call(service(names::can_I_bet), casino, table);
}

py::object spinwright::can_I_bet(py::handle casino, py::handle table, py::handle option) const {
    return py::call(service(names::can_I_bet), casino, table, option);
}

py::object spinwright::bet_time_closed(py::handle casino, py::handle table) const {
    return py::call(service(names::bet_time_closed), casino, table);
}

py::object spinwright::bet_time_closed(py::handle casino, py::handle table, py::handle option) const {
    return py::call(service(names::bet_time_closed), casino, table, option);
}

// The answer must offer `items()` that yields pairs of chip value and count, since place_stake
// walks it that way.
py::object spinwright::find_best_combination(py::handle casino, py::handle table, py::handle currency,
                                             py::handle amount, py::handle version) const {
    return py::call(service(names::find_best_combination), casino, table, currency, amount, version);
}

// place_stake calls this once per chip value, before the clicks that lay chips of that value.
void spinwright::click_at_base_unit(py::handle casino, py::handle table, py::handle currency, py::handle chip_value,
                                    py::handle balance, py::handle initial_balance, py::handle version) const {
    py::call(service(names::click_at_base_unit), casino, table, currency, chip_value, balance, initial_balance,
             version);
}

// Looks the click service up anew for each click, unlike a caller that holds on to what clicker()
// returned.
void spinwright::click_on(chance area, py::handle casino, py::handle table) const {
    py::call(clicker(area), casino, table);
}

// Returns the service without calling it. make_function_map stores it, so that map goes on using
// the callable found when it was built.
py::object spinwright::clicker(chance area) const { return service(chances::click_service(area)); }

void spinwright::click_on_twelve(py::handle casino, py::handle table, py::handle dozen) const {
    py::call(service(names::click_on_twelve), casino, table, dozen);
}

void spinwright::click_at_undo(py::handle casino, py::handle table, py::handle balance,
                               py::handle initial_balance) const {
    py::call(service(names::click_at_undo), casino, table, balance, initial_balance);
}

py::object spinwright::fibonacci(py::handle step) const { return py::call(service(names::fibonacci), step); }

void spinwright::mute(py::handle casino, py::handle table) const { py::call(service(names::mute), casino, table); }

void spinwright::speak_message() const { py::call(service(names::speak_message)); }

py::object spinwright::format_time(py::handle seconds) const { return py::call(service(names::format_time), seconds); }

void spinwright::save_balance(py::handle series) const { py::call(service(names::save_balance), series); }

void spinwright::save_data(py::handle record) const { py::call(service(names::save_data), record); }

// The eleven report values go by position and share one type, so two of them swapped would still
// compile and reach the host under the wrong parameters. The sender goes by keyword, which frees
// it from any place in that order. The report holds only handles: its caller has to keep the
// objects alive until this returns.
void spinwright::send_email(const run_report &report, py::handle sender) const {
    py::call_with_keyword(
        service(names::send_email),
        {report.casino, report.table, report.to_addr, report.outcome, report.currency, report.base_unit,
         report.initial_balance, report.balance, report.goal, report.duration, report.strategy},
        names::from_addr, sender);
}

// The private constructor takes over the new reference, so the window object lives at least as
// long as the live_graph that wraps it.
live_graph live_graph::open(py::handle module, py::handle initial_balance) {
    const py::object constructor = py::getattr(py::global(module, names::Live_Graph), names::LiveGraph);
    return live_graph(py::call(constructor, py::str("Live Stats"), py::str("Quorvane"),
                               py::str("assets/Spinwright_logo.ico"), initial_balance));
}

void live_graph::update_graph(py::handle spins, py::handle balances, py::handle stake) const {
    py::call_method(window_, names::update_graph, py::str("Quorvane"), spins, balances, stake);
}

// The betting cycle calls this right after update_graph and before it places the bet; on the first
// pass it skips both.
void live_graph::keep_alive() const { py::call_method(window_, names::keep_alive); }

void live_graph::run() const { py::call_method(window_, names::run); }

}  // namespace quorvane::host
