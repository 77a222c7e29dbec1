// The wait option cannot be played on "Pragmatic Roulette Classic": the run refuses it with an
// information box and ends the process.
#pragma once

#include "run_state.hpp"

namespace quorvane::live_run {

bool waits_on_pragmatic_table(const run_options &options, py::handle table);

// Shows the box over a hidden top-most root window, then ends the process with status 0
// through `os._exit`. Returns only when `os._exit` has been replaced by one that returns.
void refuse_wait_option(py::handle module);

}  // namespace quorvane::live_run
