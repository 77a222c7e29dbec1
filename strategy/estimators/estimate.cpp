#include "estimate.hpp"

#include <optional>

#include "../../common/globals.hpp"
#include "../../common/module.hpp"
#include "../../common/protocol.hpp"
#include "../../common/signature.hpp"
#include "../names.hpp"
#include "estimators.hpp"

namespace quorvane::estimators {

namespace {

namespace names {
const py::identifier Quorvane_Simulator{"Quorvane_Simulator"};
}  // namespace names

constexpr long repetition = 10000;

// `lookups` holds those of the module whose simulator played last, if one did.
bool reaches_goal(py::handle module, const play_settings &settings, std::optional<play_lookups> &lookups) {
    const py::object simulator = py::global(module, names::Quorvane_Simulator);
    if (const py::handle owner = py::module_of(simulator, Quorvane_Simulator)) {
        if (!lookups || !lookups->module().is(owner)) {
            lookups.emplace(owner);
        }
        return play(settings, *lookups) == play_outcome::goal_reached;
    }
    const py::object outcome =
        py::call(simulator, settings.base_unit, settings.initial_balance, settings.goal, settings.max_loss);
    return py::equals(outcome, quorvane::names::yes.get());
}

constexpr py::signature<6> signature{
    "Quorvane_Percentage", {"base_unit", "initial_balance", "goal", "max_loss", "username", "already_checked"}, 5};

}  // namespace

py::object percentage_at_goal(py::handle module, const play_settings &settings) {
    std::optional<play_lookups> lookups;
    long result = 0;
    for (long pass = 0; pass < repetition; ++pass) {
        // A native play runs no bytecode that would notice a Ctrl+C, unless the host's does.
        py::check(PyErr_CheckSignals());
        result += reaches_goal(module, settings, lookups) ? 1 : 0;
    }
    // result * 100 / repetition: an exact integer divided, correctly rounded, as the interpreter's `/` does.
    return py::object::steal(PyFloat_FromDouble(static_cast<double>(result * 100) / repetition));
}

PyObject *Quorvane_Percentage(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return py::guarded([&] {
        const auto [base_unit, initial_balance, goal, max_loss, username, already_checked] =
            signature.bind(args, nargs, kwnames);
        if (!already_checked || !py::truthy(already_checked)) {
            py::print(py::handle(module), "Please wait while calculating the probability ...");
        }
        return percentage_at_goal(py::handle(module), {base_unit, initial_balance, goal, max_loss});
    });
}

}  // namespace quorvane::estimators
