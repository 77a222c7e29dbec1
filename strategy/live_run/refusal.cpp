/*
 * Tells whether a run combines a wait with the one table that cannot serve it, and ends such a run
 * with a message to the user. The test has no side effects; the refusal goes through the tkinter
 * and `os` names found in the module's namespace.
 */
#include "refusal.hpp"

#include "../../common/names.hpp"
#include "clock.hpp"

namespace quorvane::live_run {

namespace {
namespace names {
const py::identifier tk{"tk"};
const py::identifier Tk{"Tk"};
const py::identifier withdraw{"withdraw"};
const py::identifier attributes{"attributes"};
const py::identifier messagebox{"messagebox"};
const py::identifier showinfo{"showinfo"};
const py::identifier parent{"parent"};
const py::identifier destroy{"destroy"};
const py::identifier _exit{"_exit"};
}  // namespace names
}  // namespace

// A wait of 0 passes on every table, and the table's name must match exactly.
bool waits_on_pragmatic_table(const run_options &options, py::handle table) {
    return py::compare(options.scan_times, py::integer(0), Py_GT) &&
           py::equals(table, py::str("Pragmatic Roulette Classic"));
}

void refuse_wait_option(py::handle module) {
    const py::object root = py::call_method(py::global(module, names::tk), names::Tk);
    py::call_method(root, names::withdraw);
    py::call_method(root, names::attributes, py::str("-topmost"), py::boolean(true));
    const py::object showinfo = py::getattr(py::global(module, names::messagebox), names::showinfo);
    py::call_with_keyword(showinfo,
                          {py::str("Quorvane"), py::str("The wait option doesn't work on Pragmatic tables. ")},
                          names::parent, root);
    // `showinfo` returns once the user has closed the box, so this second follows the dismissal.
    sleep(module, 1L);
    py::call_method(root, names::destroy);
    // `os._exit` skips Python's exit handlers, so the root window is destroyed beforehand.
    py::call_method(py::global(module, py::names::os), names::_exit, py::integer(0));
}

}  // namespace quorvane::live_run
