// The run's pauses, clock and calendar, through the module's `time` and `datetime` bindings.
#pragma once

#include "../../common/number.hpp"

namespace quorvane::live_run {

// time.sleep(seconds): whole seconds are passed as an int, fractions as a float.
void sleep(py::handle module, long seconds);
void sleep(py::handle module, double seconds);

// time.time()
py::number current_time(py::handle module);

// datetime.now().strftime("%d/%m/%Y")
py::object todays_date(py::handle module);

}  // namespace quorvane::live_run
