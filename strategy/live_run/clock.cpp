/*
 * Reaches Python's clock and calendar by looking the binding up on each call, so a replaced `time`
 * or `datetime` takes effect at the next one.
 */
#include "clock.hpp"

#include "../../common/names.hpp"

namespace quorvane::live_run {

namespace {
namespace names {
const py::identifier datetime{"datetime"};
const py::identifier now{"now"};
const py::identifier strftime{"strftime"};
}  // namespace names

void sleep_for(py::handle module, py::handle seconds) {
    py::call_method(py::global(module, py::names::time), py::names::sleep, seconds);
}
}  // namespace

void sleep(py::handle module, long seconds) { sleep_for(module, py::integer(seconds)); }

// PyFloat_FromDouble returns a new reference; stealing it hands over ownership without a leak.
void sleep(py::handle module, double seconds) { sleep_for(module, py::object::steal(PyFloat_FromDouble(seconds))); }

py::number current_time(py::handle module) {
    return py::number(py::call_method(py::global(module, py::names::time), py::names::time));
}

py::object todays_date(py::handle module) {
    // `now` is called directly on the binding, so `datetime` has to be the class, not the module
    // of that name.
    const py::object today = py::call_method(py::global(module, names::datetime), names::now);
    return py::call_method(today, names::strftime, py::str("%d/%m/%Y"));
}

}  // namespace quorvane::live_run
