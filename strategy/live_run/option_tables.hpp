// The run's two tables over option values, built afresh for every run.
#pragma once

#include "../host.hpp"

namespace quorvane::live_run {

// Option value -> what places one chip on its chance: the host's click service of a plain
// option, the follow selector of a follow option. "Zephrant Any Even Bet" has no entry.
py::object make_function_map(py::handle module, const host::spinwright &spinwright);

// Plain option value -> the list of its winning numbers.
py::object make_result_map();

}  // namespace quorvane::live_run
