// From the options to the first pass of the main loop.
#pragma once

#include "run_state.hpp"

namespace quorvane::live_run {

// Starts the clock, builds the option tables and the run state with the money rounded to
// cents, reads the table's stake limit, waits while the table is in light mode and opens the
// live statistics window when the host asked for it.
run_state set_up(py::handle module, const run_arguments &given, run_options options);

}  // namespace quorvane::live_run
