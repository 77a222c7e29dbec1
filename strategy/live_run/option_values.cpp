/*
 * Sorts the option values coming from Python into the groups the run plays, by comparing them for
 * equality with the chances' tables and the constants kept here. `group_of` picks the branch that
 * settlement follows, while `window_option` picks the value passed to the betting-window calls. A
 * value that matches nothing is reported as such, and raising an error is left to the caller.
 */
#include "option_values.hpp"

#include "../../common/protocol.hpp"

namespace quorvane::live_run {

namespace options {
const py::identifier any_even_bet{"Zephrant Any Even Bet"};
const py::identifier ftw_dozens{"Zephrant FTW dozens"};
const py::identifier plague{"Zephrant Plague"};
}  // namespace options

namespace {

const py::identifier even_window{"even"};
const py::identifier odd_window{"odd"};

// Compared in the tables' order.
bool is_plain_option(py::handle value) {
    for (const chances::chance_row &row : chances::table) {
        if (py::equals(value, chances::option_value(row.area).get())) {
            return true;
        }
    }
    return false;
}

bool is_follow_option(py::handle value) {
    for (const chances::pair_row &pair : chances::pairs) {
        if (py::equals(value, chances::follow_option(pair.first).get())) {
            return true;
        }
    }
    return false;
}

}  // namespace

bet_group group_of(py::handle even_bet) {
    if (is_plain_option(even_bet)) {
        return bet_group::plain;
    }
    if (is_follow_option(even_bet)) {
        return bet_group::follow;
    }
    if (py::equals(even_bet, options::any_even_bet.get())) {
        return bet_group::any_even_bet;
    }
    return bet_group::unknown;
}

std::string even_money_options_text() {
    std::string text;
    // The text is still empty only for the first option, so a and b give `'a', 'b'`, and the
    // closing line appends ` or 'c'`.
    const auto add = [&text](const char *option) { text.append(text.empty() ? "'" : ", '").append(option) += '\''; };
    for (const chances::chance_row &row : chances::table) {
        add(row.option_value);
    }
    for (const chances::pair_row &pair : chances::pairs) {
        add(pair.follow_option);
    }
    return text.append(" or '").append(options::any_even_bet.text()) += '\'';
}

bool is_dozen_option(py::handle dozen_bet) {
    return py::equals(dozen_bet, options::ftw_dozens.get()) || py::equals(dozen_bet, options::plague.get());
}

// Only the plain even option gives "even"; odd, the colours, the halves and the follow options all
// share "odd".
py::handle window_option(py::handle even_bet) {
    return py::equals(even_bet, chances::option_value(chances::chance::even).get()) ? even_window.get()
                                                                                    : odd_window.get();
}

}  // namespace quorvane::live_run
