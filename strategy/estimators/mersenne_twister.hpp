// Draws made natively from one of the interpreter's Mersenne Twister generators (an instance of
// random.Random), word for word as the generator's own methods make them, on the generator's
// own state: whatever else draws from that generator between two of our draws (the host's code,
// another thread) shares the one sequence, and nothing needs to be copied in or written back.
#pragma once

#include <cstdint>

#include "../../common/reference.hpp"

namespace quorvane::estimators {

class mersenne_twister {
public:
    // The generator behind `choice` when `choice` is random.Random.choice bound to a generator
    // that draws as the stock one does (its class and the instance replace none of the methods
    // choice relies on); a null generator otherwise, whose draws must go through `choice`.
    static mersenne_twister behind(py::handle choice);

    mersenne_twister() noexcept = default;

    explicit operator bool() const noexcept { return generator_ != nullptr; }

    // self._randbelow(n) for 0 < n <= 2**32: getrandbits(n.bit_length()) until it is below n.
    std::uint32_t below(std::uint32_t n) noexcept;

private:
    struct generator_object;

    explicit mersenne_twister(generator_object *generator) noexcept : generator_(generator) {}

    std::uint32_t next_word() noexcept;
    void twist() noexcept;

    generator_object *generator_ = nullptr;
};

}  // namespace quorvane::estimators
