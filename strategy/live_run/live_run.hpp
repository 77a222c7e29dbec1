// The live run: one call plays the strategy on a real table through the host, from the set-up
// to the report, and returns None once the run has ended.
#pragma once

#include "../../common/reference.hpp"

namespace quorvane::live_run {

PyObject *Quorvane_Strategy(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);

}  // namespace quorvane::live_run
