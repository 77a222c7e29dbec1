// The six even-money chances: the numbers each one wins on and the option value that plays it.
// The zero belongs to none of them.
#pragma once

#include "../host.hpp"

namespace quorvane::selection {

using host::chance;

// A new list of the 18 numbers of `area`, in ascending order.
py::object numbers_of(chance area);

// The same numbers as a new set.
py::object number_set_of(chance area);

// The chance that wins on every nonzero number `area` loses on.
chance opposite(chance area);

// The option value that bets `area`: "Zephrant Red", "Zephrant Black", ...
py::object option_value(chance area);

}  // namespace quorvane::selection
