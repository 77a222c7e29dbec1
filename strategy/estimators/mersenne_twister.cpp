#include "mersenne_twister.hpp"

#include "../../common/call.hpp"

namespace quorvane::estimators {

namespace {

namespace names {
const py::identifier getstate{"getstate"};
}  // namespace names

constexpr int middle_word = 397;

// Whether `item` is the int `expected`; an item that is no int (or too large) is no match.
template <typename Word>
bool int_item_is(PyObject *item, Word expected) noexcept {
    int overflow = 0;
    const long long value = PyLong_Check(item) ? PyLong_AsLongLongAndOverflow(item, &overflow) : -1;
    return overflow == 0 && value == static_cast<long long>(expected);
}

}  // namespace

bool mersenne_twister::layout_matches(PyTypeObject *generator_class) noexcept {
    if (generator_class->tp_basicsize != static_cast<Py_ssize_t>(sizeof(generator_object))) {
        return false;
    }
    try {
        const py::object generator =
            py::call(py::handle(reinterpret_cast<PyObject *>(generator_class)), py::integer(20240229));
        const py::object state = py::call_method(generator, names::getstate);
        if (!Py_IS_TYPE(generator.ptr(), generator_class) || !PyTuple_Check(state.ptr()) ||
            PyTuple_GET_SIZE(state.ptr()) != words + 1) {
            return false;
        }
        const auto &seen = *reinterpret_cast<const generator_object *>(generator.ptr());
        for (int i = 0; i < words; ++i) {
            if (!int_item_is(PyTuple_GET_ITEM(state.ptr(), i), seen.state[i])) {
                return false;
            }
        }
        return int_item_is(PyTuple_GET_ITEM(state.ptr(), words), seen.index);
    } catch (const py::error_already_set &) {
        PyErr_Clear();  // a class that cannot even make a generator is not the one expected
        return false;
    }
}

mersenne_twister mersenne_twister::behind(py::handle choice, const stock_generator &stock) {
    if (!PyMethod_Check(choice.ptr()) || !PyFunction_Check(PyMethod_GET_FUNCTION(choice.ptr()))) {
        return mersenne_twister();
    }
    mersenne_twister recognised;
    const py::object choice_function = py::object::borrow(py::handle(PyMethod_GET_FUNCTION(choice.ptr())));
    recognised.generator_ = py::object::borrow(py::handle(PyMethod_GET_SELF(choice.ptr())));
    recognised.class_ =
        py::object::borrow(py::handle(reinterpret_cast<PyObject *>(Py_TYPE(recognised.generator_.ptr()))));
    recognised.dict_slot_ = instance_dict_slot(recognised.generator_);
    if (recognised.dict_slot_ != nullptr) {
        recognised.instance_dict_ = py::object::borrow(py::handle(*recognised.dict_slot_));
    }
    // Watched, and the version taken, before anything is checked: a check can run code (a key's
    // __eq__) that changes what it reads, which the next draw must then see, as the
    // interpreter's own lookups would.
    const bool watched = recognised.watch(choice_function);
    const std::uint64_t version = change_watch::version();
    recognised.methods_ = stock.draws_as_stock(choice_function, recognised.class_, recognised.instance_dict_);
    if (!recognised.methods_) {
        return mersenne_twister();
    }
    recognised.version_ = watched ? version : change_watch::never_current;
    return recognised;
}

bool mersenne_twister::watch(py::handle choice_function) const noexcept {
    const global_namespaces read = global_namespaces::of(choice_function);
    return change_watch::watch_namespace(read.globals) && change_watch::watch_namespace(read.builtins) &&
           change_watch::watch_class(reinterpret_cast<PyTypeObject *>(class_.ptr())) &&
           (!instance_dict_ || change_watch::watch_namespace(instance_dict_));
}

// Generates the next 624 words at once, as the generator does when its index has run out.
void mersenne_twister::twist() noexcept {
    std::uint32_t *const mt = state().state;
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
    state().index = 0;
}

}  // namespace quorvane::estimators
