// One simulated play of the strategy: red at the first stake, the Fibonacci progression on
// losses, dozens 1 and 2 after a red win at a higher step, until the goal or the loss limit.
#pragma once

#include "../../common/reference.hpp"
#include "wheel.hpp"

namespace quorvane::estimators {

// The money settings of a play, as the caller gave them.
struct play_settings {
    py::handle base_unit, initial_balance, goal, max_loss;
};

// How a play ended: at the target ("yes"), at the loss limit ("no"), or neither (None), which
// only settings that are not numbers of the usual kind (a NaN) can bring about.
enum class play_outcome { goal_reached, loss_limit_reached, undecided };

// A play as `module`'s Quorvane_Simulator plays it, with that module's Spinwright and random.
play_outcome play(py::handle module, const play_settings &settings, wheel &wheel);

}  // namespace quorvane::estimators
