"""The table that the stand-in host modules `Spinwright` and `Live_Graph` act on."""

from .table import Table

_seated: Table | None = None


def seat(table: Table) -> Table:
    """Makes `table` the one the modules `Spinwright` and `Live_Graph` play on."""
    global _seated
    if not isinstance(table, Table):
        raise TypeError(f"only a simulated Table can be seated, not {type(table).__name__}")
    _seated = table
    return table


def seated() -> Table:
    if _seated is None:
        raise RuntimeError("no simulated table is seated: call simulated_table.seat(Table(...)) first")
    return _seated
