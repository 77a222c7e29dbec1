"""The host application's table services, played on the simulated table that is seated with
`simulated_table.seat(table)`. Each service is the seated table's, looked up at every access."""

from simulated_table import SPINWRIGHT_SERVICES, seated
from simulated_table.utilities import fibonacci, format_time  # noqa: F401  (no table needed: plain functions)


def __getattr__(name: str) -> object:
    if name not in SPINWRIGHT_SERVICES:
        raise AttributeError(f"module 'Spinwright' has no attribute {name!r}")
    try:
        table = seated()
    except RuntimeError as error:
        raise AttributeError(f"Spinwright.{name}: {error}") from None
    return getattr(table, name)
