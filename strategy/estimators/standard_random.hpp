// The code the standard library's random module gives random.Random.choice and
// random.Random._randbelow_with_getrandbits: what tells the stock methods from any other function
// of their names, wherever that function is found.
#pragma once

#include "../../common/reference.hpp"

namespace quorvane::estimators {

struct standard_random_code {
    py::object choice;     // null when the module defines no such method
    py::object randbelow;  // likewise
};

// Read from the library's own module, which is never run: found as the import system finds a
// module not yet imported (sys.modules is not asked), but only where the interpreter keeps its
// standard library: the archive its startup module path names (packed into an embedded
// interpreter or a bundle) and the directory sys._stdlib_dir names. Throws when the module is in
// neither or cannot be read: no method is then taken for the stock one.
standard_random_code read_standard_random_code();

}  // namespace quorvane::estimators
