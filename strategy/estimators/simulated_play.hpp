// One simulated play of the strategy: red at the first stake, the Fibonacci progression on
// losses, dozens 1 and 2 after a red win at a higher step, until the goal or the loss limit.
#pragma once

#include <cstring>

#include "../../common/call.hpp"
#include "global_attribute.hpp"
#include "wheel.hpp"

namespace quorvane::estimators {

// The money settings of a play, as the caller gave them.
struct play_settings {
    py::handle base_unit, initial_balance, goal, max_loss;
};

// How a play ended: at the target ("yes"), at the loss limit ("no"), or neither (None), which
// only settings that are not numbers of the usual kind (a NaN) can bring about.
enum class play_outcome { goal_reached, loss_limit_reached, undecided };

// What a play reads from `module` at every stake and spin: `Spinwright.fibonacci` and the wheel.
// Kept across the plays of an estimate, each lookup made again only when what it read changes.
class play_lookups {
public:
    explicit play_lookups(py::handle module);

    py::handle module() const noexcept { return module_; }

    // Spinwright.fibonacci(step)
    py::object fibonacci(long step) {
        if (step != step_) {  // the step changes less often than it is asked for
            step_int_ = py::integer(step);
            step_ = step;
        }
        const py::handle fibonacci = fibonacci_.get();
        const vectorcallfunc call = vectorcall_slot(fibonacci);
        if (call == nullptr) {
            return py::call(fibonacci, step_int_);
        }
        // Straight through the callable's vectorcall slot: the interpreter's generic call would add
        // a thread-state lookup and a check of the result to each of the play's hottest calls.
        PyObject *argv[] = {nullptr, step_int_.ptr()};
        PyObject *const result = call(fibonacci.ptr(), argv + 1, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
        if (result == nullptr && !PyErr_Occurred()) {
            py::raise_format(PyExc_SystemError, "%R returned NULL without setting an exception", fibonacci.ptr());
        }
        return py::object::steal(result);
    }

    spin_result spin() { return wheel_.spin(); }

private:
    // What PyVectorcall_Function answers, read where the type says the callable keeps it (that
    // function is not inlined, and the slot is read at every call: a callable may change it).
    static vectorcallfunc vectorcall_slot(py::handle callable) noexcept {
        PyTypeObject *const type = Py_TYPE(callable.ptr());
        if (!PyType_HasFeature(type, Py_TPFLAGS_HAVE_VECTORCALL)) {
            return nullptr;
        }
        vectorcallfunc slot = nullptr;
        std::memcpy(&slot, reinterpret_cast<const char *>(callable.ptr()) + type->tp_vectorcall_offset, sizeof slot);
        return slot;
    }

    // Owned: the module whose simulator an estimate found may lose every other reference (its
    // binding replaced) while its plays still read its state.
    py::object module_;
    global_attribute fibonacci_;
    wheel wheel_;
    long step_ = -1;  // no step: they count from 0
    py::object step_int_;
};

// A play as the Quorvane_Simulator of the module of `lookups` plays it.
play_outcome play(const play_settings &settings, play_lookups &lookups);

}  // namespace quorvane::estimators
