// A stake made into chips on the table, and charged to the balance.
#pragma once

#include <functional>

#include "run_state.hpp"

namespace quorvane::live_run {

// Asks the host which chips make up `amount`; for each chip value, selects it, then calls
// `place_chip` once per chip of that value. `place_chip` may change the run (a follow selector
// records the chance it chose), so the run is not taken as const.
void place_stake(run_state &run, const py::number &amount, const std::function<void()> &place_chip);

// The stake of the bet just placed leaves the balance.
void charge_stake(run_state &run);

}  // namespace quorvane::live_run
