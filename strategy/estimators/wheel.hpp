// The simulated single-zero wheel: each spin is `random.choice(range(37))` through the module's
// `random` binding. The binding and its `choice` are looked up at the first spin of each play and
// kept for the rest of it: a replacement takes effect from the next play on.
#pragma once

#include "../../common/reference.hpp"
#include "mersenne_twister.hpp"

namespace quorvane::estimators {

// What the settlement asks of a result: whether it is red, whether it is in dozen 1 or 2.
class spin_result {
public:
    explicit spin_result(long number) noexcept : number_(number) {}
    // A result as a replaced `choice` gave it: whatever object that is.
    static spin_result from(py::object result);

    // `result in red`
    bool red() const;
    // `result in first_dozen or result in second_dozen`
    bool in_first_two_dozens() const;

private:
    explicit spin_result(py::object result) noexcept : number_(0), object_(std::move(result)) {}

    long number_;
    py::object object_;  // set when the result is not an int; then only `in` can tell
};

class wheel {
public:
    wheel();

    // Lets the next spin look `choice` up again.
    void start_play() noexcept { looked_up_ = false; }

    spin_result spin(py::handle module);

private:
    void look_up_choice(py::handle module);

    py::object pockets_;          // range(37), the sequence every `choice` is given
    py::object choice_;           // the play's `choice`, and the generator found behind it (which
    mersenne_twister generator_;  // that bound method keeps alive)
    bool looked_up_ = false;
};

}  // namespace quorvane::estimators
