// The simulated single-zero wheel: each spin is `random.choice(range(37))` through the module's
// `random` binding, which, like its `choice` and the generator's methods, takes effect when
// replaced at the very next spin.
#pragma once

#include "../../common/reference.hpp"
#include "global_attribute.hpp"
#include "mersenne_twister.hpp"

namespace quorvane::estimators {

// 0 to 36: the pockets of a single-zero wheel.
constexpr long pocket_count = 37;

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
    // The wheel of `module`, whose state holds the stock generator's methods.
    explicit wheel(py::handle module);

    spin_result spin() {
        const py::handle choice = choice_.get();
        if (generator_.still_behind(choice)) {
            return spin_result(static_cast<long>(generator_.below(pocket_count)));
        }
        return spin_after_a_change(choice);
    }

private:
    spin_result spin_after_a_change(py::handle choice);

    const stock_generator &stock_;
    py::object pockets_;  // range(37), the sequence every `choice` is given
    global_attribute choice_;
    mersenne_twister generator_;  // the generator last found behind `choice`
};

}  // namespace quorvane::estimators
