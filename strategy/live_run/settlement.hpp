// The second half of a pass: once the spin that was bet is decided, its result is read and
// the bet settled, which moves the Fibonacci progression and chooses the next phase.
#pragma once

#include "run_state.hpp"

namespace quorvane::live_run {

void settle_spin(run_state &run);

}  // namespace quorvane::live_run
