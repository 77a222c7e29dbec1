// The option values the user chooses from in the host's form, and the groups the run plays
// them by. The values of the six plain options and the three follow options are those of the
// chances' tables.
#pragma once

#include <string>

#include "../chances.hpp"

namespace quorvane::live_run {

namespace options {
extern const py::identifier any_even_bet;
extern const py::identifier ftw_dozens, plague;
}  // namespace options

enum class bet_group {
    plain,         // a fixed chance, clicked directly
    follow,        // a selector follows the last hit, chip by chip
    any_even_bet,  // the all-chances scan chooses the chance
    unknown,
};

bet_group group_of(py::handle even_bet);

// Every even-money option value, quoted, for a message: "'Zephrant Red', ... or 'Zephrant Any Even Bet'".
std::string even_money_options_text();

bool is_dozen_option(py::handle dozen_bet);

// The third value of the betting-window calls: "even" while betting even, else "odd".
py::handle window_option(py::handle even_bet);

}  // namespace quorvane::live_run
