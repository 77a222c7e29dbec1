// Which generators draw as the stock random.Random does, so that their draws can be made natively.
//
// `random.choice(seq)` on a generator runs `seq[self._randbelow(len(seq))]`, and `_randbelow` runs
// `self.getrandbits(k)` until the bits fall below `len(seq)`. Those draws can be made natively
// exactly when `choice` is the stock method bound to an instance of the interpreter's Mersenne
// Twister, the `len` it reads is the builtin one, and `self._randbelow` and `self.getrandbits`
// resolve, as the interpreter's attribute lookup finds them, to the stock methods: no class in
// the instance's MRO defines them before random.Random or _random.Random does, and its instance
// dictionary holds neither.
//
// A stock method is told by what makes it one, not by where it is found: `choice` and `_randbelow`
// are functions that run the standard library's own code for random.Random's methods (whatever
// their defaults, which a call that passes every argument never reads), `getrandbits` is the C
// method of _random.Random. A `choice` replaced before this module was imported, or a `random`
// module that is not the library's, is then drawn through, as any other replacement is.
#pragma once

#include "../../common/reference.hpp"

namespace quorvane::estimators {

// The functions a generator was found drawing through, with the code each was found running. A
// function's code can be replaced in place, where no namespace or class changes: the draws are
// the stock ones only while both functions still run that code.
struct stock_methods {
    py::object choice, choice_code;
    py::object randbelow, randbelow_code;

    explicit operator bool() const noexcept { return static_cast<bool>(choice_code); }

    bool still_run() const noexcept {
        return PyFunction_GET_CODE(choice.ptr()) == choice_code.ptr() &&
               PyFunction_GET_CODE(randbelow.ptr()) == randbelow_code.ptr();
    }
};

// What the stock methods are, in a module instance's state: plain pointers (null until captured),
// so that zeroed memory is a valid empty state and the module's traverse and clear can reach them.
struct stock_generator {
    PyObject *choice_code;      // the code of random.Random.choice, as the standard library gives it
    PyObject *randbelow_code;   // the code of random.Random._randbelow_with_getrandbits, likewise
    PyObject *getrandbits;      // _random.Random.getrandbits, a method descriptor
    PyObject *generator_class;  // _random.Random, once its instance layout has been confirmed

    // Reads the stock code from the standard library and takes the C method from _random.
    // `random` (the module's binding) lends its own code objects when they are the library's, so
    // that its methods are told by identity. Anything unexpected leaves the state empty, and no
    // draw is then made natively; no error is left set.
    void capture(py::handle random) noexcept;

    // The methods a generator of class `generator_type`, with the instance dictionary
    // `instance_dict` (or none), draws through from its bound `choice_function` when it draws as
    // the stock generator does; an empty answer when it does not. The lookups are made in the
    // order a draw makes them, and each can run code (a key's __eq__): the answer is what the
    // interpreter's own lookups would find at this moment.
    stock_methods draws_as_stock(py::handle choice_function, py::handle generator_type, py::handle instance_dict) const;

    int traverse(visitproc visit, void *arg) const;
    void clear() noexcept;
};

// The namespaces a function reads a global name from, in that order: its module's globals, then
// the builtins it was made with.
struct global_namespaces {
    py::handle globals, builtins;

    static global_namespaces of(py::handle function) noexcept {
        const auto *const made = reinterpret_cast<const PyFunctionObject *>(function.ptr());
        return {py::handle(made->func_globals), py::handle(made->func_builtins)};
    }
};

// Where `instance` keeps its instance dictionary, which may be null (deleted, or none made yet);
// a null pointer for an instance of a class without one. The slot is part of the instance: its
// content changes when the instance is given another dictionary, the slot does not.
PyObject **instance_dict_slot(py::handle instance) noexcept;

}  // namespace quorvane::estimators
