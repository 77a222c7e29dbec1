// The selectors of the follow options: each bets, within its pair of chances, the chance of the
// last nonzero result. One algorithm serves the three pairs.
#include <array>

#include "../../common/call.hpp"
#include "../../common/protocol.hpp"
#include "../../common/signature.hpp"
#include "../host.hpp"
#include "selection.hpp"

namespace quorvane::selection {
namespace {

using chances::chance;

namespace names {
const py::identifier append{"append"};
}  // namespace names

class last_hit_follower {
public:
    last_hit_follower(py::handle module, const chances::pair_row &pair, py::handle casino, py::handle table)
        : spinwright_(module),
          pair_(pair),
          first_numbers_(chances::numbers_of(pair.first)),
          second_numbers_(chances::numbers_of(pair.second)),
          casino_(casino),
          table_(table),
          stake_us_(host::is_stake_us(casino)) {}

    // Clicks the chance of the last nonzero result and returns (its numbers, its option value),
    // or None when no chance can be told.
    py::object bet(py::handle just_start, py::handle passed_result, py::handle results) const {
        py::object result = py::object::borrow(passed_result);
        if (py::equals(just_start, py::handle(Py_True))) {
            result = stake_us_ ? wait_for_nonzero_result(results) : nonzero_result_from(1);
        }
        if (py::object played = play_chance_of(result)) {
            return played;
        }
        if (!py::equals(result, zero_)) {
            return py::none();
        }
        // Position 1 of the table's history is the zero itself.
        const py::object before_zero = stake_us_ ? nonzero_before_zero(results, result) : nonzero_result_from(2);
        py::object played = before_zero ? play_chance_of(before_zero) : py::object();
        return played ? std::move(played) : py::none();
    }

private:
    // The newest nonzero result of the table's history, reading from `position` backwards.
    py::object nonzero_result_from(long position) const {
        py::object result = spinwright_.result_check(casino_, table_, py::integer(position));
        while (py::equals(result, zero_)) {
            py::check_signals();
            result = spinwright_.result_check(casino_, table_, py::integer(++position));
        }
        return result;
    }

    // "Stake_us" shows only its latest result: it goes into `results`, and while it is a zero
    // the selector waits for the next spin's result, which goes into `results` as well.
    py::object wait_for_nonzero_result(py::handle results) const {
        py::object result = spinwright_.result_check(casino_, table_, py::integer(1));
        py::call_method(results, names::append, result);
        while (py::equals(py::item(results, -1), zero_)) {
            py::check_signals();
            if (py::truthy(spinwright_.bet_time_closed(casino_, table_)) &&
                py::truthy(spinwright_.can_I_bet(casino_, table_))) {
                result = spinwright_.result_check(casino_, table_, py::integer(1));
                py::call_method(results, names::append, result);
            }
        }
        return result;
    }

    // On "Stake_us" the zero joins `results`; the newest nonzero entry before it, or a null
    // object when `results` holds none (there is then no chance to follow).
    py::object nonzero_before_zero(py::handle results, py::handle zero) const {
        py::call_method(results, names::append, zero);
        for (Py_ssize_t position = py::length(results) - 2; position >= 0; --position) {
            py::check_signals();
            py::object entry = py::item(results, position);
            if (!py::equals(entry, zero_)) {
                return entry;
            }
        }
        return {};
    }

    // Clicks the chance of `result` and returns (its numbers, its option value); a null object
    // when `result` is on neither chance of the pair.
    py::object play_chance_of(py::handle result) const {
        if (py::contains(first_numbers_, result)) {
            return play(pair_.first, first_numbers_);
        }
        if (py::contains(second_numbers_, result)) {
            return play(pair_.second, second_numbers_);
        }
        return {};
    }

    py::object play(chance area, py::handle numbers) const {
        spinwright_.click_on(area, casino_, table_);
        const py::object option = py::str(chances::row(area).option_value);
        return py::object::steal(PyTuple_Pack(2, numbers.ptr(), option.ptr()));
    }

    host::spinwright spinwright_;
    const chances::pair_row &pair_;
    py::object first_numbers_;
    py::object second_numbers_;
    py::handle casino_;
    py::handle table_;
    bool stake_us_;
    py::object zero_ = py::integer(0);
};

constexpr std::array parameters{"casino", "table", "just_start", "result", "results"};

// The selector of the pair `first` belongs to, named after it.
template <chance first>
PyObject *follow_last_hit(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    static constexpr const chances::pair_row &pair = chances::pair_of(first);
    static constexpr py::signature<5> signature{pair.follow_selector, parameters};
    return py::guarded([&] {
        const auto [casino, table, just_start, result, results] = signature.bind(args, nargs, kwnames);
        return last_hit_follower(py::handle(module), pair, casino, table).bet(just_start, result, results);
    });
}

}  // namespace

PyObject *bet_on_last_color(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return follow_last_hit<chance::red>(module, args, nargs, kwnames);
}

PyObject *bet_on_last_range(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return follow_last_hit<chance::first_half>(module, args, nargs, kwnames);
}

PyObject *bet_on_last_parity(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return follow_last_hit<chance::even>(module, args, nargs, kwnames);
}

}  // namespace quorvane::selection
