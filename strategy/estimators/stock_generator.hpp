// Which generators draw as the stock random.Random does, so that their draws can be made natively.
//
// `random.choice(seq)` on a generator runs `seq[self._randbelow(len(seq))]`, and `_randbelow` runs
// `self.getrandbits(k)` until the bits fall below `len(seq)`. Those draws can be made natively
// exactly when `choice` is the stock method bound to an instance of the interpreter's Mersenne
// Twister, and `self._randbelow` and `self.getrandbits` resolve, as the interpreter's attribute
// lookup finds them, to the stock methods: no class in the instance's MRO defines them before
// random.Random or _random.Random does, and its instance dictionary holds neither.
#pragma once

#include "../../common/reference.hpp"

namespace quorvane::estimators {

// The stock methods, as the random module defines them when a module instance is executed, in
// that instance's state: plain pointers (null until captured), so that zeroed memory is a valid
// empty state and the module's traverse and clear can reach them.
struct stock_generator {
    PyObject *choice;           // random.Random.choice
    PyObject *randbelow;        // random.Random._randbelow_with_getrandbits
    PyObject *getrandbits;      // _random.Random.getrandbits, a method descriptor
    PyObject *generator_class;  // _random.Random, once its instance layout has been confirmed

    // Captures the methods from `random` (the module's `random` binding). Anything unexpected
    // leaves the state empty, and no draw is then made natively; no error is left set.
    void capture(py::handle random) noexcept;

    // The generator `choice` draws from when that generator draws as the stock one does (see
    // above); a null handle otherwise.
    py::handle generator_behind(py::handle choice) const;

    int traverse(visitproc visit, void *arg) const;
    void clear() noexcept;
};

// Where `instance` keeps its instance dictionary, which may be null (deleted, or none made yet);
// a null pointer for an instance of a class without one. The slot is part of the instance: its
// content changes when the instance is given another dictionary, the slot does not.
PyObject **instance_dict_slot(py::handle instance) noexcept;

}  // namespace quorvane::estimators
