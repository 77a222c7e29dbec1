/*
 * Turns the host's state into one reading per pass: the table's history, its latest result, or
 * nothing. open_pass decides which, from the kind of casino, whether this is the first pass, and
 * the results saved last; close_pass ends the pass. The saved results have to exist before the
 * first comparison, so start() runs ahead of the loop.
 */
#include "spin_watch.hpp"

#include <utility>

#include "../../common/globals.hpp"

namespace quorvane::selection {

namespace {

namespace names {
const py::identifier range{"range"};
}  // namespace names

}  // namespace

spin_watch::spin_watch(py::handle module, const seat &seat, py::handle option, py::handle just_start)
    : module_(module),
      spinwright_(module),
      seat_(seat),
      option_(option),
      just_start_(just_start),
      stake_us_(host::is_stake_us(seat.casino)) {}

void spin_watch::start() const { spinwright_.save_last_results(seat_.casino, seat_.table); }

spin_watch::reading spin_watch::open_pass() {
    if (option_) {
        spinwright_.can_I_bet(seat_.casino, seat_.table, option_);
    } else {
        spinwright_.can_I_bet(seat_.casino, seat_.table);
    }
    const py::object difference = spinwright_.is_there_a_difference(seat_.casino, seat_.table);
    // Elsewhere the answer changes nothing: each pass covers one spin and reads its result.
    const bool new_spin = stake_us_ && py::truthy(difference);
    // Moves the reference forward to this spin; otherwise the next pass would report it as new
    // again and count it twice.
    if (new_spin) {
        spinwright_.save_last_results(seat_.casino, seat_.table);
    }
    // The exchange stands left of && so that the first pass is used up even when `just_start` is
    // not True.
    const bool starting = std::exchange(first_pass_, false) && py::equals(just_start_, py::handle(Py_True));
    if (!stake_us_) {
        return starting ? reading::history : reading::latest;
    }
    return starting || new_spin ? reading::latest : reading::nothing;
}

py::object spin_watch::positions_up_to(const py::number &count) const {
    // range leaves out its end, hence the 1 added: a count of 3 gives 1, 2, 3.
    return py::iterate(py::call(py::global(module_, names::range), py::integer(1), count + 1));
}

py::object spin_watch::result_at(py::handle position) const {
    return spinwright_.result_check(seat_.casino, seat_.table, position);
}

py::object spin_watch::latest_result() const { return result_at(py::integer(1)); }

void spin_watch::close_pass() const {
    if (!stake_us_) {
        place_and_undo_chip(module_, spinwright_, seat_);
    }
    if (option_) {
        spinwright_.bet_time_closed(seat_.casino, seat_.table, option_);
    } else {
        spinwright_.bet_time_closed(seat_.casino, seat_.table);
    }
}

}  // namespace quorvane::selection
