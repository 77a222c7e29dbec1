#include "wheel.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include "../../common/call.hpp"
#include "../../common/protocol.hpp"
#include "../chances.hpp"
#include "../module_state.hpp"
#include "looked_up_names.hpp"

namespace quorvane::estimators {

namespace {

template <long first, long last>
constexpr auto numbers_from() {
    std::array<long, static_cast<std::size_t>(last - first + 1)> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        numbers[i] = first + static_cast<long>(i);
    }
    return numbers;
}

constexpr auto first_dozen = numbers_from<1, 12>();
constexpr auto second_dozen = numbers_from<13, 24>();

// The numbers as a list, for `in` to compare a result of any type with them as the interpreter does.
template <std::size_t size>
py::object list_of(const std::array<long, size> &numbers) {
    py::object list = py::new_list();
    for (long number : numbers) {
        py::append(list, py::integer(number));
    }
    return list;
}

// The pockets of `numbers`, one bit each.
template <std::size_t size>
constexpr std::uint64_t pockets_of(const std::array<long, size> &numbers) {
    std::uint64_t pockets = 0;
    for (long number : numbers) {
        pockets |= std::uint64_t{1} << number;
    }
    return pockets;
}

}  // namespace

constexpr std::uint64_t red_pockets = chances::row(chances::chance::red).numbers;
constexpr std::uint64_t first_two_dozens_pockets = pockets_of(first_dozen) | pockets_of(second_dozen);

spin_result spin_result::from(py::object result) {
    if (PyLong_CheckExact(result.ptr()) || PyBool_Check(result.ptr())) {
        int overflow = 0;
        const long number = PyLong_AsLongAndOverflow(result.ptr(), &overflow);
        const bool on_the_wheel = overflow == 0 && number >= 0 && number < pocket_count;
        return spin_result(on_the_wheel ? number : off_the_wheel);
    }
    return spin_result(std::move(result));
}

bool spin_result::in_red_list() const { return py::contains(chances::numbers_of(chances::chance::red), object_); }

bool spin_result::in_first_two_dozen_lists() const {
    return py::contains(list_of(first_dozen), object_) || py::contains(list_of(second_dozen), object_);
}

wheel::wheel(py::handle module)
    : stock_(strategy::module_state::of(module).stock),
      pockets_(py::call(py::handle(reinterpret_cast<PyObject *>(&PyRange_Type)), py::integer(pocket_count))),
      choice_(module, looked_up::random, py::names::choice) {}

// The first spin, or one after something the generator was recognised by changed: `choice` may
// now be the stock method of another generator, or no stock method at all.
spin_result wheel::spin_after_a_change(py::handle choice) {
    generator_ = mersenne_twister::behind(choice, stock_);
    if (generator_) {
        return spin_result(static_cast<long>(generator_.below(pocket_count)));
    }
    return spin_result::from(py::call(choice, pockets_));
}

}  // namespace quorvane::estimators
