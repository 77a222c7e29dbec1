#include "../../common/globals.hpp"
#include "../../common/module.hpp"
#include "../../common/protocol.hpp"
#include "../../common/signature.hpp"
#include "../host.hpp"
#include "estimate.hpp"
#include "estimators.hpp"

namespace quorvane::estimators {

namespace {

namespace names {
const py::identifier Quorvane_Percentage{"Quorvane_Percentage"};
const py::identifier max{"max"};
const py::identifier index{"index"};
}  // namespace names

// A candidate is estimated when it is no larger than the goal, the starting balance and the loss
// limit (tested in this order, on the values as given) and, since a base unit of 0 or less
// cannot be played, when it is above 0; any other candidate scores 0.0.
bool worth_estimating(py::handle candidate, const play_settings &settings) {
    return py::compare(candidate, settings.goal, Py_LE) && py::compare(candidate, settings.initial_balance, Py_LE) &&
           py::compare(candidate, settings.max_loss, Py_LE) && py::compare(candidate, py::integer(0), Py_GT);
}

// Quorvane_Percentage(base_unit, initial_balance, goal, max_loss, username, True), as the
// module's namespace holds it: natively while it is the module's own, so nothing is printed.
py::object estimate(py::handle module, const play_settings &settings, py::handle username) {
    const py::object percentage = py::global(module, names::Quorvane_Percentage);
    if (const py::handle owner = py::module_of(percentage, Quorvane_Percentage)) {
        return percentage_at_goal(owner, settings);
    }
    return py::call(percentage, settings.base_unit, settings.initial_balance, settings.goal, settings.max_loss,
                    username, py::boolean(true));
}

py::object best_base_unit(py::handle module, py::handle casino, py::handle table, py::handle currency,
                          const play_settings &money, py::handle username) {
    const py::object percentages = py::new_list();
    const py::object base_units = host::spinwright(module).get_base_units(casino, table, currency);
    const py::object candidates = py::iterate(base_units);
    while (const py::object candidate = py::next(candidates)) {
        // Candidates above the limits cost no estimate, so an endless native iterable of them
        // would run no bytecode at all.
        py::check_signals();
        const play_settings settings{candidate, money.initial_balance, money.goal, money.max_loss};
        py::append(percentages, worth_estimating(candidate, settings) ? estimate(module, settings, username)
                                                                      : py::object::steal(PyFloat_FromDouble(0.0)));
    }
    // The first candidate with the highest estimate, in the host's order.
    const py::object max_percentage = py::call(py::global(module, names::max), percentages);
    const py::object index = py::call_method(percentages, names::index, max_percentage);
    const py::object base_unit = py::object::steal(PyObject_GetItem(base_units.ptr(), index.ptr()));
    return py::object::steal(PyTuple_Pack(2, base_unit.ptr(), max_percentage.ptr()));
}

constexpr py::signature<7> signature{
    "Quorvane_Optimal_Base_Unit", {"casino", "table", "currency", "initial_balance", "goal", "max_loss", "username"}};

}  // namespace

PyObject *Quorvane_Optimal_Base_Unit(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return py::guarded([&] {
        const auto [casino, table, currency, initial_balance, goal, max_loss, username] =
            signature.bind(args, nargs, kwnames);
        py::print(py::handle(module), "Please wait while calculating the optimal base unit ...");
        return best_base_unit(py::handle(module), casino, table, currency,
                              {py::handle(), initial_balance, goal, max_loss}, username);
    });
}

}  // namespace quorvane::estimators
