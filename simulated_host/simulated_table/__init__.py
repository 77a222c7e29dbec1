"""The simulated host: a roulette table with its own seeded wheel, betting window, chips,
payouts and ledger, the host's records, outbox and live statistics window, and the clock a
session runs on. `Spinwright.py` and `Live_Graph.py` beside this package are the host's modules,
acting on the table that is seated."""

from .clock import RealClock, SimulatedClock
from .form_data import form_data_path, write_form_data
from .ledger import Entry, Ledger, Refusal, SpinRecord
from .live_graph import LiveStatsWindow
from .money import best_combination
from .records import read_runs, read_series
from .seating import seat, seated
from .table import DEFAULT_CHIPS, DEFAULT_LIMITS, LA_PARTAGE_TABLES, SPINWRIGHT_SERVICES, Table
from .utilities import fibonacci, format_time
from .wheel import AREAS, WheelExhausted

__all__ = [
    "AREAS",
    "DEFAULT_CHIPS",
    "DEFAULT_LIMITS",
    "Entry",
    "LA_PARTAGE_TABLES",
    "Ledger",
    "LiveStatsWindow",
    "RealClock",
    "Refusal",
    "SPINWRIGHT_SERVICES",
    "SimulatedClock",
    "SpinRecord",
    "Table",
    "WheelExhausted",
    "best_combination",
    "fibonacci",
    "form_data_path",
    "format_time",
    "read_runs",
    "read_series",
    "seat",
    "seated",
    "write_form_data",
]
