#include "simulated_play.hpp"

#include <optional>

#include "../../common/signature.hpp"
#include "../names.hpp"
#include "estimators.hpp"
#include "looked_up_names.hpp"
#include "money.hpp"

namespace quorvane::estimators {

namespace {

namespace names {
const py::identifier no{"no"};
}  // namespace names

constexpr unsigned long spins_between_signal_checks = 4096;

// The settings as the play uses them: the starting balance, the goal and the loss limit rounded
// to cents once, the base unit as given. The interpreter works the limits out afresh at every
// use; for numbers held natively each use gives the same double, so those are worked out once.
class money_settings {
public:
    explicit money_settings(const play_settings &given)
        : base_unit(money::from(given.base_unit)),
          initial_balance(money::from(given.initial_balance).round_to_cents()),
          goal(money::from(given.goal).round_to_cents()),
          max_loss(money::from(given.max_loss).round_to_cents()),
          fixed_limits_(initial_balance.native() && goal.native() && max_loss.native()),
          lower_limit_(fixed_limits_ ? initial_balance - max_loss : money::whole(0)),
          target_(fixed_limits_ ? initial_balance + goal : money::whole(0)) {
        // Every stake would be 0 or would pay the player: the balance would never reach a limit.
        if (base_unit <= money::whole(0)) {
            py::raise_format(PyExc_ValueError, "base_unit must be greater than 0, got %R", given.base_unit.ptr());
        }
    }

    money lower_limit() const { return fixed_limits_ ? lower_limit_ : initial_balance - max_loss; }
    money target() const { return fixed_limits_ ? target_ : initial_balance + goal; }

    const money base_unit, initial_balance, goal, max_loss;

private:
    const bool fixed_limits_;
    const money lower_limit_, target_;
};

class simulated_play {
public:
    simulated_play(const play_settings &settings, play_lookups &lookups)
        : lookups_(lookups), given_(settings), settings_(settings), balance_(settings_.initial_balance) {}

    play_outcome run() {
        while (balance_ >= settings_.lower_limit() && balance_ < settings_.target()) {
            if (on_red_ && !place_bet(stake_on_red())) {
                break;
            }
            if (on_dozens_ && !place_bet(stake_on_dozens())) {
                break;
            }
            settle(lookups_.spin());
            // A host's fibonacci written in C runs no bytecode that would notice a Ctrl+C, and
            // stakes that round to 0 never end the play.
            if (++spins_ % spins_between_signal_checks == 0) {
                py::check(PyErr_CheckSignals());
            }
        }
        return outcome();
    }

private:
    // fibonacci(step): the stake of one chance is the base unit times it.
    money multiplier() const {
        const py::object value = lookups_.fibonacci(step_);
        money multiplier = money::from(value);
        // A stake of 0 never moves the balance, a negative one pays the player.
        if (multiplier <= money::whole(0)) {
            py::raise_format(PyExc_ValueError,
                             "Spinwright.fibonacci(%ld) returned %R, but a stake multiplier must be greater than 0",
                             step_, value.ptr());
        }
        return multiplier;
    }

    money stake_on_red() const { return (settings_.base_unit * multiplier()).round_to_cents(); }

    // One stake on each of the two dozens, left unrounded.
    money stake_on_dozens() const {
        const money two_units = money::whole(2) * settings_.base_unit;
        return two_units * multiplier();
    }

    // Takes the stake from the balance; false, leaving the balance alone, when that would take
    // it below the lower limit.
    bool place_bet(money stake) {
        bet_amount_ = std::move(stake);
        if (balance_ - *bet_amount_ < settings_.lower_limit()) {
            return false;
        }
        balance_ = (balance_ - bet_amount_->round_to_cents()).round_to_cents();
        return true;
    }

    void collect(const money &winnings) { balance_ = (balance_ + winnings).round_to_cents(); }

    void settle(const spin_result &result) {
        const bool red = result.red();
        if (on_red_) {
            if (!red) {
                lose_on_red();
            } else if (step_ == 0) {
                win_on_red_at_step_zero();
            } else {
                win_on_red_after_losses();
            }
        } else if (on_dozens_) {
            if (result.in_first_two_dozens()) {
                win_on_dozens();
            } else {
                lose_on_dozens();
            }
        }
    }

    // Pays back twice the base unit itself, not the rounded stake.
    void win_on_red_at_step_zero() { collect(money::whole(2) * settings_.base_unit); }

    void lose_on_red() { ++step_; }

    // Pays back twice the unrounded stake and moves to the dozens at the same step.
    void win_on_red_after_losses() {
        on_red_ = false;
        on_dozens_ = true;
        const money two_units = money::whole(2) * settings_.base_unit;
        collect(two_units * multiplier());
    }

    void lose_on_dozens() {
        ++step_;
        on_red_ = true;
        on_dozens_ = false;
    }

    // Pays back three times the stake of one dozen and starts the progression again on red.
    void win_on_dozens() {
        on_red_ = true;
        on_dozens_ = false;
        const money three_units = money::whole(3) * settings_.base_unit;
        collect(three_units * multiplier());
        step_ = 0;
    }

    play_outcome outcome() const {
        if (balance_ >= settings_.target()) {
            return play_outcome::goal_reached;
        }
        if (!bet_amount_) {
            reject_settings_without_a_bet();
        }
        if (balance_ - *bet_amount_ < settings_.lower_limit()) {
            return play_outcome::loss_limit_reached;
        }
        return play_outcome::undecided;
    }

    // The loop never ran, and the balance is short of the target: the lower limit lies above the
    // starting balance, or a setting is not a number.
    [[noreturn]] void reject_settings_without_a_bet() const {
        if (settings_.max_loss < money::whole(0)) {
            py::raise_format(PyExc_ValueError, "max_loss must not be negative, got %R", given_.max_loss.ptr());
        }
        py::raise_format(PyExc_ValueError, "no bet can be placed with initial_balance %R, goal %R and max_loss %R",
                         given_.initial_balance.ptr(), given_.goal.ptr(), given_.max_loss.ptr());
    }

    play_lookups &lookups_;
    const play_settings &given_;
    const money_settings settings_;
    money balance_;
    long step_ = 0;
    unsigned long spins_ = 0;
    bool on_red_ = true;
    bool on_dozens_ = false;
    std::optional<money> bet_amount_;
};

py::object outcome_value(play_outcome outcome) {
    switch (outcome) {
    case play_outcome::goal_reached:
        return py::object::borrow(quorvane::names::yes.get());
    case play_outcome::loss_limit_reached:
        return py::object::borrow(names::no.get());
    case play_outcome::undecided:
        break;
    }
    return py::none();
}

constexpr py::signature<4> signature{"Quorvane_Simulator", {"base_unit", "initial_balance", "goal", "max_loss"}};

}  // namespace

play_lookups::play_lookups(py::handle module)
    : module_(py::object::borrow(module)),
      fibonacci_(module, looked_up::Spinwright, looked_up::fibonacci),
      wheel_(module) {}

play_outcome play(const play_settings &settings, play_lookups &lookups) {
    return simulated_play(settings, lookups).run();
}

PyObject *Quorvane_Simulator(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return py::guarded([&] {
        const auto [base_unit, initial_balance, goal, max_loss] = signature.bind(args, nargs, kwnames);
        play_lookups lookups{py::handle(module)};
        const auto outcome = play({base_unit, initial_balance, goal, max_loss}, lookups);
        return outcome_value(outcome);
    });
}

}  // namespace quorvane::estimators
