// The pass both scans make on every spin. It opens once bets can be placed, asks the table
// whether a new spin has been shown and tells the scan what to read; it closes with the
// place-and-undo chip (not on "Stake_us") and returns once betting on the spin has closed.
// The scans wait only inside these two host calls.
#pragma once

#include "../../common/number.hpp"
#include "place_and_undo.hpp"

namespace quorvane::selection {

class spin_watch {
public:
    // `option`, unless null, is the third argument of can_I_bet and bet_time_closed. The first
    // pass reads the results already shown when `just_start` equals True.
    spin_watch(py::handle module, const seat &seat, py::handle option, py::handle just_start);

    // Makes one pass per spin until `scan` has seen its start signal, and returns what its
    // check() returns then. A pass reads through the scan's read_results_on_table() (the first
    // pass on a casino that shows its history) or read_latest_result(), or reads nothing (on
    // "Stake_us" when no new spin has been shown); check() answers a null object while the
    // signal has not been seen.
    template <typename Scan>
    py::object until_signal(Scan &scan) {
        start();
        for (;;) {
            py::check_signals();
            switch (open_pass()) {
            case reading::history:
                scan.read_results_on_table();
                break;
            case reading::latest:
                scan.read_latest_result();
                break;
            case reading::nothing:
                break;
            }
            if (py::object signal = scan.check()) {
                return signal;
            }
            close_pass();
        }
    }

    // An iterator over the history positions 1 to `count`, newest first: range(1, count + 1).
    py::object positions_up_to(const py::number &count) const;
    py::object result_at(py::handle position) const;
    py::object latest_result() const;

private:
    enum class reading { history, latest, nothing };

    // Stores the results shown now as the reference is_there_a_difference compares with.
    void start() const;
    reading open_pass();
    void close_pass() const;

    py::handle module_;
    host::spinwright spinwright_;
    seat seat_;
    py::handle option_;
    py::handle just_start_;
    bool stake_us_;
    bool first_pass_ = true;
};

}  // namespace quorvane::selection
