#include "wheel.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include "../../common/globals.hpp"
#include "../../common/names.hpp"
#include "../../common/protocol.hpp"
#include "../chances.hpp"

namespace quorvane::estimators {

namespace {

namespace names {
const py::identifier random{"random"};
}  // namespace names

constexpr long pocket_count = 37;

template <long first, long last>
constexpr std::array<long, last - first + 1> numbers_from() {
    std::array<long, last - first + 1> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        numbers[i] = first + static_cast<long>(i);
    }
    return numbers;
}

constexpr auto first_dozen = numbers_from<1, 12>();
constexpr auto second_dozen = numbers_from<13, 24>();

constexpr std::uint64_t red_pockets = chances::row(chances::chance::red).numbers;

// A result that is no pocket of the wheel: in none of the lists.
constexpr long off_the_wheel = -1;

// The numbers as a list, for `in` to compare a result of any type with them as the interpreter does.
template <std::size_t size>
py::object list_of(const std::array<long, size> &numbers) {
    py::object list = py::new_list();
    for (long number : numbers) {
        py::append(list, py::integer(number));
    }
    return list;
}

}  // namespace

spin_result spin_result::from(py::object result) {
    if (PyLong_CheckExact(result.ptr()) || PyBool_Check(result.ptr())) {
        int overflow = 0;
        const long number = PyLong_AsLongAndOverflow(result.ptr(), &overflow);
        const bool on_the_wheel = overflow == 0 && number >= 0 && number < pocket_count;
        return spin_result(on_the_wheel ? number : off_the_wheel);
    }
    return spin_result(std::move(result));
}

bool spin_result::red() const {
    if (object_) {
        return py::contains(chances::numbers_of(chances::chance::red), object_);
    }
    return number_ != off_the_wheel && ((red_pockets >> number_) & 1U) != 0;
}

bool spin_result::in_first_two_dozens() const {
    if (object_) {
        return py::contains(list_of(first_dozen), object_) || py::contains(list_of(second_dozen), object_);
    }
    return number_ >= first_dozen.front() && number_ <= second_dozen.back();
}

wheel::wheel()
    : pockets_(py::call(py::handle(reinterpret_cast<PyObject *>(&PyRange_Type)), py::integer(pocket_count))) {}

spin_result wheel::spin(py::handle module) {
    if (!looked_up_) {
        look_up_choice(module);
    }
    if (generator_) {
        return spin_result(static_cast<long>(generator_.below(pocket_count)));
    }
    return spin_result::from(py::call(choice_, pockets_));
}

// Finding the generator behind a `choice` takes a few lookups of its own; it is done again only
// when the play finds another `choice` than the play before.
void wheel::look_up_choice(py::handle module) {
    py::object choice = py::getattr(py::global(module, names::random), py::names::choice);
    if (!choice.is(choice_)) {
        generator_ = mersenne_twister::behind(choice);
        choice_ = std::move(choice);
    }
    looked_up_ = true;
}

}  // namespace quorvane::estimators
