// The simulated single-zero wheel: each spin is `random.choice(range(37))` as the module's
// `random` binding makes it, looked up afresh for every spin.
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

    spin_result spin(py::handle module);

private:
    py::object pockets_;          // range(37), the sequence every `choice` is given
    py::object known_choice_;     // the `choice` of the last spin, and the generator found behind
    mersenne_twister generator_;  // it (which that bound method keeps alive)
};

}  // namespace quorvane::estimators
