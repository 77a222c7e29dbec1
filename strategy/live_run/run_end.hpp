// What the run does once its main loop stops: the last point of the series, the outcome, the
// records and the e-mail report, then the live statistics window's own loop.
#pragma once

#include "run_state.hpp"

namespace quorvane::live_run {

// The sender address of run reports: this environment variable when it is set, else the
// plug-in maker's support address.
inline constexpr const char *sender_address_variable = "QUORVANE_FROM_ADDR";
inline constexpr const char *default_sender_address = "support@quorvane.example";

void end_run(run_state &run);

}  // namespace quorvane::live_run
