// The win-probability estimate: the share of 10000 simulated plays that reach the goal.
#pragma once

#include "simulated_play.hpp"

namespace quorvane::estimators {

// The percentage (a float) of the plays that reach the goal, each play made by the
// Quorvane_Simulator that `module`'s namespace holds at that moment: natively while it is the
// module's own, through a call when it has been replaced.
py::object percentage_at_goal(py::handle module, const play_settings &settings);

}  // namespace quorvane::estimators
