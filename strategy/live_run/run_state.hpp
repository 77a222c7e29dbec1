// Everything one live run knows, from its set-up to its report. The run is one call of
// `Quorvane_Strategy`; nothing outlives it.
#pragma once

#include <optional>

#include "../../common/number.hpp"
#include "../host.hpp"

namespace quorvane::live_run {

// The arguments of `Quorvane_Strategy`, as the host passed them.
struct run_arguments {
    py::handle casino, table, currency, base_unit, initial_balance, goal, max_loss, number, to_addr, version, liveStats;
};

// The user's three choices: the even-money option, the dozen option and the wait in spins.
struct run_options {
    py::object even_bet, dozen_bet, scan_times;
};

// What the next bet is. Every even-money win at step 0 and every dozen bet, won or lost, goes back
// behind the start signal; an even-money loss keeps betting the chance; an even-money win at a
// step above 0 moves to the dozens.
enum class run_phase {
    even_money_behind_signal,  // the next even-money bet first waits for the table's start signal
    even_money_progression,    // the next even-money bet follows at once, one Fibonacci step up
    dozens,                    // the next bet goes on two dozens
};

struct run_state {
    py::handle module;
    host::spinwright spinwright;
    py::handle casino, table, currency, base_unit, to_addr, version;

    py::object even_bet, dozen_bet, scan_times;  // `even_bet` changes when a scan chooses the chance
    bool any_even_bet;
    py::handle option;  // "even" or "odd", the third value of the betting-window calls

    py::object function_map;  // option value -> the bet placer of one chip
    py::object result_map;    // plain option value -> its winning numbers

    py::number start_time;
    py::number initial_balance, goal, max_loss;  // rounded to cents
    py::number balance;
    py::number bet_amount;  // the stake of the next bet
    py::number max_color;   // the table's largest even-money stake

    long step = 0;  // the index into the Fibonacci progression
    run_phase phase = run_phase::even_money_behind_signal;
    bool just_start = true;
    bool bet_standing = false;  // chips were placed on the spin the next settlement decides

    py::object result = py::integer(37);  // 37: no result read yet
    long spin = 1;
    py::object spins = py::new_list();
    py::object balances = py::new_list();
    py::object results = py::new_list();  // oldest first

    // What the bet placement leaves for the settlement; null until first made.
    py::object last_list{};  // the winning numbers of the chance a follow selector chose
    py::object dozens{};     // the two dozens of the dozen bet

    std::optional<host::live_graph> live_graph{};  // present when the host asked for live statistics
};

// One point of the balance series: the spins read so far and the balance before the next bet.
inline void record_point(run_state &run) {
    py::append(run.spins, py::integer(run.spin - 1));
    py::append(run.balances, run.balance);
}

}  // namespace quorvane::live_run
