// The chip a scan puts on black and takes back on every spin it waits through on a casino that
// shows its whole history, so that no bet of the scan's ever stands.
#pragma once

#include "../host.hpp"

namespace quorvane::selection {

// The table a scan watches and the player's values the chip services are given.
struct seat {
    py::handle casino, table, currency, balance, initial_balance, version;
};

// Selects the smallest chip the table offers, places it on black and undoes it 0.1 seconds later.
void place_and_undo_chip(py::handle module, const host::spinwright &spinwright, const seat &seat);

}  // namespace quorvane::selection
