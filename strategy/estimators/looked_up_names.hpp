// The names a play looks up at every stake and spin, in the namespaces it watches: the module's
// own (`Spinwright`, `random`), the host module's (`fibonacci`), the random module's (`choice`,
// declared with the other names of the interpreter's modules), the generator's instance
// dictionary (`_randbelow`, `getrandbits`), and the globals and builtins the stock `choice` reads
// `len` from at every call.
#pragma once

#include <array>

#include "../../common/names.hpp"

namespace quorvane::estimators::looked_up {

inline const py::identifier Spinwright{"Spinwright"};
inline const py::identifier fibonacci{"fibonacci"};
inline const py::identifier random{"random"};
inline const py::identifier randbelow{"_randbelow"};
inline const py::identifier getrandbits{"getrandbits"};
inline const py::identifier len{"len"};

inline const std::array all{&Spinwright, &fibonacci, &random, &py::names::choice, &randbelow, &getrandbits, &len};

}  // namespace quorvane::estimators::looked_up
