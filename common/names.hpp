// Names of the interpreter's own modules, their attributes and the builtins that more than one
// file uses. Each is interned once per module, at its first use.
#pragma once

#include "identifier.hpp"

namespace py::names {

inline const identifier choice{"choice"};
inline const identifier close{"close"};
inline const identifier dirname{"dirname"};
inline const identifier getenv{"getenv"};
inline const identifier join{"join"};
inline const identifier open{"open"};
inline const identifier os{"os"};
inline const identifier path{"path"};
inline const identifier sleep{"sleep"};
inline const identifier time{"time"};

}  // namespace py::names
