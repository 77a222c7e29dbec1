// The start signal of a plain even-money option: `scan_times` results in a row on the opposite
// chance (black numbers while waiting to bet red, and so on), a zero breaking the run.
#include "../../common/number.hpp"
#include "../../common/signature.hpp"
#include "../chances.hpp"
#include "selection.hpp"
#include "spin_watch.hpp"

namespace quorvane::selection {
namespace {

// For each plain option, the numbers that count towards its start signal: those of the opposite chance.
py::object counting_numbers_by_option() {
    py::object categories = py::object::steal(PyDict_New());
    for (const chances::chance_row &row : chances::table) {
        const py::object counting = chances::number_set_of(chances::opposite(row.area));
        py::check(PyDict_SetItem(categories.ptr(), chances::option_value(row.area).get().ptr(), counting.ptr()));
    }
    return categories;
}

class number_scan {
public:
    number_scan(py::handle module, const seat &seat, py::handle option, py::handle scan_times, py::handle just_start)
        : categories_(counting_numbers_by_option()),
          option_(option),
          scan_times_(py::number::borrow(scan_times)),
          watch_(module, seat, option, just_start) {}

    py::object run() { return watch_.until_signal(*this); }

    // The run already on the table, newest first, read up to the first result that does not count.
    void read_results_on_table() {
        const py::object positions = watch_.positions_up_to(scan_times_);
        while (const py::object position = py::next(positions)) {
            py::check_signals();
            const py::object result = watch_.result_at(position);
            if (!counts(result)) {
                break;
            }
            py::append(numbers_, result);
        }
    }

    void read_latest_result() {
        const py::object result = watch_.latest_result();
        if (counts(result)) {
            py::append(numbers_, result);
        } else {
            numbers_ = py::new_list();
        }
    }

    // None once the run is `scan_times` long.
    py::object check() const { return py::len(numbers_) == scan_times_ ? py::none() : py::object(); }

private:
    // An unknown option fails here, with the KeyError of the lookup.
    bool counts(py::handle result) const {
        const py::object counting = py::object::steal(PyObject_GetItem(categories_.ptr(), option_.ptr()));
        return py::contains(counting, result);
    }

    py::object categories_;
    py::handle option_;
    py::number scan_times_;
    spin_watch watch_;
    py::object numbers_ = py::new_list();
};

constexpr py::signature<9> signature{
    "scan_n_numbers",
    {"casino", "table", "currency", "balance", "initial_balance", "version", "option", "scan_times", "just_start"}};

}  // namespace

PyObject *scan_n_numbers(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return py::guarded([&] {
        const auto [casino, table, currency, balance, initial_balance, version, option, scan_times, just_start] =
            signature.bind(args, nargs, kwnames);
        const seat seat{casino, table, currency, balance, initial_balance, version};
        return number_scan(py::handle(module), seat, option, scan_times, just_start).run();
    });
}

}  // namespace quorvane::selection
