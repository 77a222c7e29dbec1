// The simulated single-zero wheel: each spin is `random.choice(range(37))` through the module's
// `random` binding, which, like its `choice` and the generator's methods, takes effect when
// replaced at the very next spin.
#pragma once

#include <cstdint>

#include "../../common/reference.hpp"
#include "global_attribute.hpp"
#include "mersenne_twister.hpp"

namespace quorvane::estimators {

// 0 to 36: the pockets of a single-zero wheel.
constexpr long pocket_count = 37;

// The pockets of red and those of dozens 1 and 2, one bit each.
extern const std::uint64_t red_pockets;
extern const std::uint64_t first_two_dozens_pockets;

// What the settlement asks of a result: whether it is red, whether it is in dozen 1 or 2.
class spin_result {
public:
    explicit spin_result(long number) noexcept : number_(number) {}
    // A result as a replaced `choice` gave it: whatever object that is.
    static spin_result from(py::object result);

    // `result in red`
    bool red() const { return object_ ? in_red_list() : ((red_pockets >> number_) & 1U) != 0; }
    // `result in first_dozen or result in second_dozen`
    bool in_first_two_dozens() const {
        return object_ ? in_first_two_dozen_lists() : ((first_two_dozens_pockets >> number_) & 1U) != 0;
    }

private:
    // An int that is no pocket (37 and up, negative): in none of the lists.
    static constexpr long off_the_wheel = pocket_count;

    explicit spin_result(py::object result) noexcept : number_(off_the_wheel), object_(std::move(result)) {}

    bool in_red_list() const;
    bool in_first_two_dozen_lists() const;

    long number_;        // 0 to 36, or off_the_wheel
    py::object object_;  // set when the result is not an int; then only `in` can tell
};

class wheel {
public:
    // The wheel of `module`, whose state tells which generators draw as the stock one does.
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
