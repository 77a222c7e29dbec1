// Draws made natively from one of the interpreter's Mersenne Twister generators (an instance of
// random.Random), word for word as the generator's own methods make them, on the generator's
// own state: whatever else draws from that generator between two of our draws (the host's code,
// another thread) shares the one sequence, and nothing needs to be copied in or written back.
#pragma once

#include <cstdint>

#include "stock_generator.hpp"

namespace quorvane::estimators {

class mersenne_twister {
public:
    // Whether instances of `generator_class` are laid out as the draws expect: its size, and a
    // fresh generator's getstate() read against its memory. Leaves no error set.
    static bool layout_matches(PyTypeObject *generator_class) noexcept;

    // The generator behind `choice` when it draws as the stock one does (stock_generator); a
    // null generator otherwise, whose draws must go through `choice`.
    static mersenne_twister behind(py::handle choice, const stock_generator &stock);

    mersenne_twister() noexcept = default;

    explicit operator bool() const noexcept { return static_cast<bool>(generator_); }

    // Whether this is still the generator behind `choice`, drawing as it did when recognised:
    // `choice` is the same method of the same generator, and neither the generator's class (nor a
    // class in its MRO) nor its instance dictionary has changed since. Always false when those
    // could not be watched, so that each draw recognises the generator afresh.
    bool still_behind(py::handle choice) const noexcept;

    // self._randbelow(n) for 0 < n <= 2**32: getrandbits(n.bit_length()) until it is below n.
    std::uint32_t below(std::uint32_t n) noexcept;

private:
    struct generator_object;

    std::uint32_t next_word() noexcept;
    void twist() noexcept;
    generator_object &state() const noexcept { return *reinterpret_cast<generator_object *>(generator_.ptr()); }

    py::object generator_;
    py::object class_;          // the generator's class when recognised
    py::object instance_dict_;  // and its instance dictionary (null for a class without one)
    PyObject *choice_function_ = nullptr;
    std::uint64_t version_ = 0;
};

}  // namespace quorvane::estimators
