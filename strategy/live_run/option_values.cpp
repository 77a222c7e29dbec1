#include "option_values.hpp"

#include <initializer_list>

#include "../../common/protocol.hpp"

namespace quorvane::live_run {

namespace options {
const py::identifier red{"Zephrant Red"};
const py::identifier black{"Zephrant Black"};
const py::identifier even{"Zephrant Even"};
const py::identifier odd{"Zephrant Odd"};
const py::identifier low{"Zephrant Low"};
const py::identifier high{"Zephrant High"};
const py::identifier ftw_color{"Zephrant FTW Color"};
const py::identifier ftw_parity{"Zephrant FTW Parity"};
const py::identifier ftw_range{"Zephrant FTW Range"};
const py::identifier any_even_bet{"Zephrant Any Even Bet"};
const py::identifier ftw_dozens{"Zephrant FTW dozens"};
const py::identifier plague{"Zephrant Plague"};
}  // namespace options

namespace {

const py::identifier even_window{"even"};
const py::identifier odd_window{"odd"};

bool is_one_of(py::handle value, std::initializer_list<const py::identifier *> candidates) {
    for (const py::identifier *candidate : candidates) {
        if (py::equals(value, candidate->get())) {
            return true;
        }
    }
    return false;
}

}  // namespace

bet_group group_of(py::handle even_bet) {
    using namespace options;
    if (is_one_of(even_bet, {&red, &black, &even, &odd, &low, &high})) {
        return bet_group::plain;
    }
    if (is_one_of(even_bet, {&ftw_color, &ftw_parity, &ftw_range})) {
        return bet_group::follow;
    }
    if (py::equals(even_bet, options::any_even_bet.get())) {
        return bet_group::any_even_bet;
    }
    return bet_group::unknown;
}

bool is_dozen_option(py::handle dozen_bet) { return is_one_of(dozen_bet, {&options::ftw_dozens, &options::plague}); }

py::handle window_option(py::handle even_bet) {
    return py::equals(even_bet, options::even.get()) ? even_window.get() : odd_window.get();
}

}  // namespace quorvane::live_run
