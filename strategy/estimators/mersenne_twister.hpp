// Draws made natively from one of the interpreter's Mersenne Twister generators (an instance of
// random.Random), word for word as the generator's own methods make them, on the generator's
// own state: whatever else draws from that generator between two of our draws (the host's code,
// another thread) shares the one sequence, and nothing needs to be copied in or written back.
#pragma once

#include <bit>
#include <cstdint>

#include "change_watch.hpp"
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
    // `choice` is the same method of the same generator, it and `_randbelow` still run the code
    // they ran, and nothing else the recognition read has changed since it began (the generator's
    // class, a class in its MRO, its instance dictionary or the namespaces `choice` reads `len`
    // from). Always false when those could not be watched, so that each draw recognises the
    // generator afresh.
    bool still_behind(py::handle choice) const noexcept {
        if (version_ != change_watch::version() || !PyMethod_Check(choice.ptr()) ||
            PyMethod_GET_SELF(choice.ptr()) != generator_.ptr() ||
            PyMethod_GET_FUNCTION(choice.ptr()) != methods_.choice.ptr() || !methods_.still_run() ||
            !Py_IS_TYPE(generator_.ptr(), reinterpret_cast<PyTypeObject *>(class_.ptr()))) {
            return false;
        }
        // `generator.__dict__ = {...}` replaces the dictionary without a change to the watched one.
        return dict_slot_ == nullptr || *dict_slot_ == instance_dict_.ptr();
    }

    // self._randbelow(n) for 0 < n <= 2**32: getrandbits(n.bit_length()) until it is below n.
    std::uint32_t below(std::uint32_t n) noexcept {
        const int unused_bits =
            32 - static_cast<int>(std::bit_width(n));  // getrandbits(k), k <= 32: the top k bits of a word
        generator_object &generator = state();
        if (generator.index < words - 1) {
            // The next two words at once, the second taken only when the first is too large: a
            // choice made without a jump, where the jump would go either way about half the time.
            const std::uint32_t first = tempered(generator.state[generator.index]) >> unused_bits;
            const std::uint32_t second = tempered(generator.state[generator.index + 1]) >> unused_bits;
            const bool first_fits = first < n;
            const std::uint32_t drawn = first_fits ? first : second;
            generator.index += first_fits ? 1 : 2;
            if (drawn < n) {
                return drawn;
            }
        }
        std::uint32_t drawn = 0;
        do {
            drawn = next_word() >> unused_bits;
        } while (drawn >= n);
        return drawn;
    }

private:
    // The instance layout of the interpreter's _random.Random. It is not part of the C API, so it
    // is relied on only once the generator's own getstate() has confirmed it.
    struct generator_object {
        PyObject_HEAD int index;
        std::uint32_t state[624];
    };
    static constexpr int words = 624;

    std::uint32_t next_word() noexcept {
        generator_object &generator = state();
        if (generator.index >= words) {
            twist();
        }
        return tempered(generator.state[generator.index++]);
    }

    static std::uint32_t tempered(std::uint32_t y) noexcept {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680U;
        y ^= (y << 15) & 0xefc60000U;
        y ^= y >> 18;
        return y;
    }

    // Watches every namespace and class the recognition of the generator behind `choice_function`
    // reads; false when something cannot be watched.
    bool watch(py::handle choice_function) const noexcept;
    void twist() noexcept;
    generator_object &state() const noexcept { return *reinterpret_cast<generator_object *>(generator_.ptr()); }

    // What the recognition read, as it found it; owned, since the recognition can run code that
    // drops every other reference to them.
    py::object generator_;
    py::object class_;
    PyObject **dict_slot_ = nullptr;
    py::object instance_dict_;  // what the slot held
    stock_methods methods_;
    std::uint64_t version_ = change_watch::never_current;
};

}  // namespace quorvane::estimators
