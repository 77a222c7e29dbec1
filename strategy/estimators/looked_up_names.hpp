// The names a play looks up at every stake and spin, in the namespaces it watches: the module's
// own (`Spinwright`, `random`), the host module's (`fibonacci`), the random module's (`choice`,
// declared with the other names of the interpreter's modules) and the generator's instance
// dictionary (`_randbelow`, `getrandbits`).
#pragma once

#include <array>

#include "../../common/names.hpp"

namespace quorvane::estimators::looked_up {

inline const py::identifier Spinwright{"Spinwright"};
inline const py::identifier fibonacci{"fibonacci"};
inline const py::identifier random{"random"};
inline const py::identifier randbelow{"_randbelow"};
inline const py::identifier getrandbits{"getrandbits"};

inline const std::array all{&Spinwright, &fibonacci, &random, &py::names::choice, &randbelow, &getrandbits};

}  // namespace quorvane::estimators::looked_up
