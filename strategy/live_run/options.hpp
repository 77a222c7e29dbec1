// The user's options for one run: given by the caller in `number`, or read from the form data
// that the host's interface writes, which the run then consumes.
#pragma once

#include "run_state.hpp"

namespace quorvane::live_run {

// The options of the run. Options the run could not play (an unknown even-money or dozen
// option, "Zephrant Any Even Bet" without a wait) are rejected with a ValueError here, before
// anything happens on the table.
run_options take_options(py::handle module, py::handle number);

}  // namespace quorvane::live_run
