// Which two dozens the dozen bet goes on.
#pragma once

#include "run_state.hpp"

namespace quorvane::live_run {

// "Zephrant FTW dozens": the two most recent distinct dozens, read from the table's history
// (on "Stake_us", from the run's own results). "Zephrant Plague": the two dozens the last
// result is not in.
py::object choose_dozens(const run_state &run);

}  // namespace quorvane::live_run
