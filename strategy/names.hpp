// Names of the strategy module's own that more than one file uses: functions read from the
// module's namespace, and the simulator's answer for a play that reached the goal.
#pragma once

#include "../common/identifier.hpp"

namespace quorvane::names {

inline const py::identifier get_dozen{"get_dozen"};
inline const py::identifier yes{"yes"};

}  // namespace quorvane::names
