// The offline estimators: one simulated play, the share of 10000 plays that reach the goal, and
// the search for the table's base unit with the best share. They touch no table; the host is
// asked only for its Fibonacci multipliers and its chip values.
#pragma once

#include "../../common/reference.hpp"

namespace quorvane::estimators {

PyObject *Quorvane_Simulator(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *Quorvane_Percentage(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *Quorvane_Optimal_Base_Unit(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);

}  // namespace quorvane::estimators
