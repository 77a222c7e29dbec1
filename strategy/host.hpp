// Every call the strategy makes into the host application. Each service is read from the
// module's `Spinwright` (or `Live_Graph`) binding at the moment of the call, never cached,
// and receives its arguments positionally, in the order the host expects.
#pragma once

#include "chances.hpp"

namespace quorvane::host {

using chances::chance;

// "Stake_us" shows only its latest result: the strategy keeps the history itself, reads position 1
// only, and learns of a new spin through is_there_a_difference.
bool is_stake_us(py::handle casino);

// The values of a run report, in the order `send_email` takes them.
struct run_report {
    py::handle casino, table, to_addr, outcome, currency, base_unit, initial_balance, balance, goal, duration, strategy;
};

class spinwright {
public:
    explicit spinwright(py::handle module) noexcept : module_(module) {}

    py::object result_check(py::handle casino, py::handle table, py::handle k) const;
    py::object is_there_a_difference(py::handle casino, py::handle table) const;
    void save_last_results(py::handle casino, py::handle table) const;
    py::object max_bets(py::handle casino, py::handle table) const;
    py::object is_light(py::handle casino, py::handle table) const;
    py::object la_partage_tables() const;
    py::object get_base_units(py::handle casino, py::handle table, py::handle currency) const;

    // The betting-window pair. The live run and the number scan pass a third value.
    py::object can_I_bet(py::handle casino, py::handle table) const;
    py::object can_I_bet(py::handle casino, py::handle table, py::handle option) const;
    py::object bet_time_closed(py::handle casino, py::handle table) const;
    py::object bet_time_closed(py::handle casino, py::handle table, py::handle option) const;

    py::object find_best_combination(py::handle casino, py::handle table, py::handle currency, py::handle amount,
                                     py::handle version) const;
    void click_at_base_unit(py::handle casino, py::handle table, py::handle currency, py::handle chip_value,
                            py::handle balance, py::handle initial_balance, py::handle version) const;
    void click_on(chance area, py::handle casino, py::handle table) const;
    // The click service of `area` itself, for a table of bet placers.
    py::object clicker(chance area) const;
    void click_on_twelve(py::handle casino, py::handle table, py::handle dozen) const;
    void click_at_undo(py::handle casino, py::handle table, py::handle balance, py::handle initial_balance) const;

    py::object fibonacci(py::handle step) const;

    void mute(py::handle casino, py::handle table) const;
    void speak_message() const;

    py::object format_time(py::handle seconds) const;
    void save_balance(py::handle series) const;
    void save_data(py::handle record) const;
    void send_email(const run_report &report, py::handle from_addr) const;

private:
    py::object service(const py::identifier &name) const;

    py::handle module_;
};

// The host's live statistics window.
class live_graph {
public:
    // Live_Graph.LiveGraph("Live Stats", "Quorvane", <icon>, initial_balance)
    static live_graph open(py::handle module, py::handle initial_balance);

    void update_graph(py::handle spins, py::handle balances, py::handle stake) const;
    void keep_alive() const;
    void run() const;

private:
    explicit live_graph(py::object window) noexcept : window_(std::move(window)) {}

    py::object window_;
};

}  // namespace quorvane::host
