// Bet selection and start signals: the selectors that bet the chance of the last hit, and the
// scans that hold the live run's bet back until the table shows a start signal.
#pragma once

#include "../../common/reference.hpp"

namespace quorvane::selection {

// bet_on_last_*(casino, table, just_start, result, results): clicks the chance of the last
// nonzero result and returns (its numbers, its option value), or None.
PyObject *bet_on_last_color(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *bet_on_last_range(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *bet_on_last_parity(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);

// scan_n_numbers(casino, table, currency, balance, initial_balance, version, option, scan_times,
// just_start): returns None once `scan_times` results in a row have fallen on the chance
// opposite `option`.
PyObject *scan_n_numbers(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);

// scan_n_numbers_all_even_bets(casino, table, currency, balance, initial_balance, version,
// scan_times, just_start): the option value of the first even-money chance without a hit in the
// last `scan_times` results.
PyObject *scan_n_numbers_all_even_bets(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);

}  // namespace quorvane::selection
