/*
 * Derives every number list from one rule, wins_on, tried on 1 to 36, so the list and the set of a
 * chance cannot disagree. Red alone is stored as a table; black is its complement, and the other
 * four follow from parity or the split at 18. A value outside the six enumerators falls out of a
 * switch into std::abort rather than returning a wrong chance.
 */
#include "chances.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "../../common/protocol.hpp"

namespace quorvane::selection {

namespace {

constexpr std::array<long, 18> red_numbers{1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36};

// Whether the nonzero `number` (1 to 36) wins on `area`.
bool wins_on(chance area, long number) {
    switch (area) {
    case chance::red:
        return std::ranges::find(red_numbers, number) != red_numbers.end();
    case chance::black:
        // Zero is missing from the red table too and would count as black here, which is why
        // callers pass nonzero numbers only.
        return std::ranges::find(red_numbers, number) == red_numbers.end();
    case chance::even:
        return number % 2 == 0;
    case chance::odd:
        return number % 2 == 1;
    case chance::first_half:
        return number <= 18;
    case chance::second_half:
        return number >= 19;
    }
    std::abort();
}

}  // namespace

py::object numbers_of(chance area) {
    py::object numbers = py::new_list();
    for (long number = 1; number <= 36; ++number) {
        if (wins_on(area, number)) {
            py::append(numbers, py::integer(number));
        }
    }
    return numbers;
}

// The temporary list lives until the end of the full expression, so the set is filled before it
// goes.
py::object number_set_of(chance area) { return py::object::steal(PySet_New(numbers_of(area).ptr())); }

chance opposite(chance area) {
    switch (area) {
    case chance::red:
        return chance::black;
    case chance::black:
        return chance::red;
    case chance::even:
        return chance::odd;
    case chance::odd:
        return chance::even;
    case chance::first_half:
        return chance::second_half;
    case chance::second_half:
        return chance::first_half;
    }
    std::abort();
}

py::object option_value(chance area) {
    switch (area) {
    case chance::red:
        return py::str("Zephrant Red");
    case chance::black:
        return py::str("Zephrant Black");
    case chance::even:
        return py::str("Zephrant Even");
    case chance::odd:
        return py::str("Zephrant Odd");
    case chance::first_half:
        return py::str("Zephrant Low");
    case chance::second_half:
        return py::str("Zephrant High");
    }
    std::abort();
}

}  // namespace quorvane::selection
