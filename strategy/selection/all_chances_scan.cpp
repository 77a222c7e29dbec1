// The start signal of "Zephrant Any Even Bet": one of the six even-money chances has had no hit
// in the last `scan_times` results (the window). The scan names the first such chance.
#include <array>

#include "../../common/number.hpp"
#include "../../common/signature.hpp"
#include "../chances.hpp"
#include "selection.hpp"
#include "spin_watch.hpp"

namespace quorvane::selection {
namespace {

using chances::chance;

// The hits of each chance since the counters were last reset. The chances are counted and checked
// in the table's order: the first without a hit is played.
class hit_counters {
public:
    hit_counters() {
        for (std::size_t i = 0; i < chances::table.size(); ++i) {
            numbers_[i] = numbers_tested_for(chances::table[i].area);
        }
    }

    void count(py::handle result) {
        for (std::size_t i = 0; i < chances::table.size(); ++i) {
            if (py::contains(numbers_[i], result)) {
                ++hits_[i];
            }
        }
    }

    // The option value of the first chance without a hit, or a null object when all were hit.
    py::object first_without_hit() const {
        for (std::size_t i = 0; i < chances::table.size(); ++i) {
            if (hits_[i] == 0) {
                return py::str(chances::table[i].option_value);
            }
        }
        return {};
    }

    void reset() { hits_.fill(0); }

private:
    // A result is tested with `in` against a list for red, black, even and odd, a set for the halves.
    static py::object numbers_tested_for(chance area) {
        const bool half = area == chance::first_half || area == chance::second_half;
        return half ? chances::number_set_of(area) : chances::numbers_of(area);
    }

    std::array<long, chances::table.size()> hits_{};
    std::array<py::object, chances::table.size()> numbers_;
};

// numbers[-count:]: the last `count` entries, all of them while the list is shorter.
py::object last_entries(py::handle numbers, const py::number &count) {
    const py::number from = -count;
    const py::object slice = py::object::steal(PySlice_New(from.get().ptr(), nullptr, nullptr));
    return py::object::steal(PyObject_GetItem(numbers.ptr(), slice.ptr()));
}

// window == [0] * count, without building the list of zeros.
bool only_zeros(py::handle window, const py::number &count) {
    if (py::len(window) != count) {
        return false;
    }
    const py::number zero(0);
    const py::object entries = py::iterate(window);
    while (const py::object entry = py::next(entries)) {
        if (!py::equals(entry, zero)) {
            return false;
        }
    }
    return true;
}

class all_chances_scan {
public:
    all_chances_scan(py::handle module, const seat &seat, py::handle scan_times, py::handle just_start)
        : scan_times_(py::number::borrow(scan_times)), watch_(module, seat, py::handle(), just_start) {}

    py::object run() { return watch_.until_signal(*this); }

    // The last `scan_times` results shown, newest first, each counted as it is read. Zeros count
    // for no chance, and this first window is never widened.
    void read_results_on_table() {
        const py::object positions = watch_.positions_up_to(scan_times_);
        while (const py::object position = py::next(positions)) {
            py::check_signals();
            const py::object result = watch_.result_at(position);
            py::append(numbers_, result);
            counters_.count(result);
        }
    }

    // The latest result ends the window, and every entry of the window is counted. A window of
    // zeros only is doubled until it holds a nonzero result or outgrows `numbers`; the wider
    // window stays for the rest of the scan.
    void read_latest_result() {
        py::append(numbers_, watch_.latest_result());
        py::object window = last_entries(numbers_, scan_times_);
        while (only_zeros(window, scan_times_)) {
            scan_times_ = 2 * scan_times_;
            window = last_entries(numbers_, scan_times_);
        }
        const py::object entries = py::iterate(window);
        while (const py::object entry = py::next(entries)) {
            counters_.count(entry);
        }
    }

    // Once the window is full: the option value of the first chance it has missed, or, when it
    // missed none, a null object and counters set back for the next window.
    py::object check() {
        if (py::len(numbers_) >= scan_times_) {
            py::object option = counters_.first_without_hit();
            if (!option) {
                counters_.reset();
            }
            return option;
        }
        return {};
    }

private:
    hit_counters counters_;
    py::object numbers_ = py::new_list();
    py::number scan_times_;
    spin_watch watch_;
};

constexpr py::signature<8> signature{
    "scan_n_numbers_all_even_bets",
    {"casino", "table", "currency", "balance", "initial_balance", "version", "scan_times", "just_start"}};

}  // namespace

PyObject *scan_n_numbers_all_even_bets(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return py::guarded([&] {
        const auto [casino, table, currency, balance, initial_balance, version, scan_times, just_start] =
            signature.bind(args, nargs, kwnames);
        const seat seat{casino, table, currency, balance, initial_balance, version};
        return all_chances_scan(py::handle(module), seat, scan_times, just_start).run();
    });
}

}  // namespace quorvane::selection
