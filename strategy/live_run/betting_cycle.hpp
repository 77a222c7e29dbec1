// The main loop of the live run: its condition, and one pass, which bets when the table takes
// bets and then settles the spin once it is decided.
#pragma once

#include "run_state.hpp"

namespace quorvane::live_run {

// The next stake keeps the balance within the loss limit, the goal is not met yet, and the
// stake is within the table's even-money limit.
bool may_bet_again(const run_state &run);

void play_pass(run_state &run);

}  // namespace quorvane::live_run
