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
// module not yet imported (sys.modules is not asked), in the directory the interpreter keeps its
// standard library in or, for an interpreter whose library is not there (packed into an archive
// or a bundle), wherever its finders find `random`. Throws when the module cannot be found or read.
standard_random_code read_standard_random_code();

}  // namespace quorvane::estimators
