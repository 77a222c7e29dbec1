/*
 * Makes one chip round trip through the host in a fixed order: select the chip, click black,
 * pause, undo.
 */
#include "place_and_undo.hpp"

#include "../../common/globals.hpp"
#include "../../common/names.hpp"

namespace quorvane::selection {

namespace {

namespace names {
const py::identifier min{"min"};
}  // namespace names

}  // namespace

void place_and_undo_chip(py::handle module, const host::spinwright &spinwright, const seat &seat) {
    const py::object base_units_available = spinwright.get_base_units(seat.casino, seat.table, seat.currency);
    // The chip must be selected before the click on black, because click_on is given no stake of
    // its own.
    const py::object smallest = py::call(py::global(module, names::min), base_units_available);
    spinwright.click_at_base_unit(seat.casino, seat.table, seat.currency, smallest, seat.balance, seat.initial_balance,
                                  seat.version);
    spinwright.click_on(chances::chance::black, seat.casino, seat.table);
    py::call_method(py::global(module, py::names::time), py::names::sleep, py::object::steal(PyFloat_FromDouble(0.1)));
    // Comes last, as it takes back the click on black made above.
    spinwright.click_at_undo(seat.casino, seat.table, seat.balance, seat.initial_balance);
}

}  // namespace quorvane::selection
