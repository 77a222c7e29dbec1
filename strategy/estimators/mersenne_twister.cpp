#include "mersenne_twister.hpp"

#include <bit>
#include <iterator>

#include "../../common/call.hpp"
#include "../../common/module.hpp"
#include "../../common/names.hpp"

namespace quorvane::estimators {

// The instance layout of the interpreter's _random.Random. It is not part of the C API, so it
// is relied on only once the generator's own getstate() has confirmed it.
struct mersenne_twister::generator_object {
    PyObject_HEAD int index;
    std::uint32_t state[624];
};

namespace {

namespace names {
const py::identifier Random{"Random"};
const py::identifier randbelow{"_randbelow"};
const py::identifier randbelow_with_getrandbits{"_randbelow_with_getrandbits"};
const py::identifier getrandbits{"getrandbits"};
const py::identifier getstate{"getstate"};
}  // namespace names

constexpr int words = 624;
constexpr int middle_word = 397;

// Whether `method` is `function` bound to `self`, as `self.name` gives it when nothing replaces it.
bool binds(py::handle method, py::handle self, py::handle function) {
    return PyMethod_Check(method.ptr()) && PyMethod_GET_SELF(method.ptr()) == self.ptr() &&
           PyMethod_GET_FUNCTION(method.ptr()) == function.ptr();
}

// The same for a method of a type defined in C, given by its descriptor on the type.
bool binds_builtin(py::handle method, py::handle self, py::handle descriptor) {
    return PyCFunction_Check(method.ptr()) && PyCFunction_GET_SELF(method.ptr()) == self.ptr() &&
           Py_IS_TYPE(descriptor.ptr(), &PyMethodDescr_Type) &&
           PyCFunction_GET_FUNCTION(method.ptr()) ==
               reinterpret_cast<PyMethodDescrObject *>(descriptor.ptr())->d_method->ml_meth;
}

// Whether a fresh generator's getstate() (its 624 words, then its index) reads what the layout says.
template <typename Generator>
bool layout_matches(py::handle generator_class) {
    if (reinterpret_cast<PyTypeObject *>(generator_class.ptr())->tp_basicsize !=
        static_cast<Py_ssize_t>(sizeof(Generator))) {
        return false;
    }
    const py::object generator = py::call(generator_class, py::integer(20240229));
    const py::object state = py::call_method(generator, names::getstate);
    const auto &seen = *reinterpret_cast<const Generator *>(generator.ptr());
    if (!PyTuple_Check(state.ptr()) || PyTuple_GET_SIZE(state.ptr()) != words + 1) {
        return false;
    }
    for (int i = 0; i < words; ++i) {
        if (PyLong_AsUnsignedLong(PyTuple_GET_ITEM(state.ptr(), i)) != seen.state[i]) {
            return false;
        }
    }
    return PyLong_AsLong(PyTuple_GET_ITEM(state.ptr(), words)) == seen.index;
}

}  // namespace

mersenne_twister mersenne_twister::behind(py::handle choice) {
    if (!PyMethod_Check(choice.ptr())) {
        return mersenne_twister(nullptr);
    }
    const py::handle generator(PyMethod_GET_SELF(choice.ptr()));
    const py::object stock_class = py::getattr(py::import("random"), names::Random);
    const py::object base_class = py::getattr(py::import("_random"), names::Random);
    if (PyMethod_GET_FUNCTION(choice.ptr()) != py::getattr(stock_class, py::names::choice).ptr() ||
        !PyObject_TypeCheck(generator.ptr(), reinterpret_cast<PyTypeObject *>(stock_class.ptr()))) {
        return mersenne_twister(nullptr);
    }
    static const bool layout_confirmed = layout_matches<generator_object>(base_class);
    const bool stock = layout_confirmed &&
                       binds(py::getattr(generator, names::randbelow), generator,
                             py::getattr(stock_class, names::randbelow_with_getrandbits)) &&
                       binds_builtin(py::getattr(generator, names::getrandbits), generator,
                                     py::getattr(base_class, names::getrandbits));
    return mersenne_twister(stock ? reinterpret_cast<generator_object *>(generator.ptr()) : nullptr);
}

std::uint32_t mersenne_twister::below(std::uint32_t n) noexcept {
    const int unused_bits = 32 - static_cast<int>(std::bit_width(n));
    std::uint32_t drawn = 0;
    do {
        drawn = next_word() >> unused_bits;  // getrandbits(k) for k <= 32: the top k bits of one word
    } while (drawn >= n);
    return drawn;
}

std::uint32_t mersenne_twister::next_word() noexcept {
    if (generator_->index >= words) {
        twist();
    }
    std::uint32_t y = generator_->state[generator_->index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= y >> 18;
    return y;
}

// Generates the next 624 words at once, as the generator does when its index has run out.
void mersenne_twister::twist() noexcept {
    std::uint32_t *const mt = generator_->state;
    const auto mixed = [](std::uint32_t upper, std::uint32_t lower) {
        const std::uint32_t y = (upper & 0x80000000U) | (lower & 0x7fffffffU);
        return (y >> 1) ^ ((y & 1U) != 0 ? 0x9908b0dfU : 0U);
    };
    int k = 0;
    for (; k < words - middle_word; ++k) {
        mt[k] = mt[k + middle_word] ^ mixed(mt[k], mt[k + 1]);
    }
    for (; k < words - 1; ++k) {
        mt[k] = mt[k + middle_word - words] ^ mixed(mt[k], mt[k + 1]);
    }
    mt[words - 1] = mt[middle_word - 1] ^ mixed(mt[words - 1], mt[0]);
    generator_->index = 0;
}

}  // namespace quorvane::estimators
