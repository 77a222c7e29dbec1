"""The simulated host: a roulette table with its own seeded wheel, betting window, chips,
payouts and ledger, the host's records, outbox and live statistics window, and the clock a
session runs on. `Spinwright.py` and `Live_Graph.py` beside this package are the host's modules,
acting on the table that is seated."""

from .chart import ChartNotes, Levels, SessionChart, StakeBar
from .clock import RealClock, SimulatedClock
from .form_data import form_data_path, write_form_data
from .ledger import Entry, Ledger, Refusal, SpinRecord
from .live_graph import LiveStatsWindow
from .money import amount, best_combination, in_cents
from .records import read_runs, read_series
from .seating import seat, seated
from .spin_log import SPIN_LOG_FIELDS, SPIN_LOG_FILE, LoggedSpin, colour_of, read_spin_log
from .table import DEFAULT_CHIPS, DEFAULT_LIMITS, LA_PARTAGE_TABLES, SPINWRIGHT_SERVICES, Table
from .tally import Tally
from .utilities import fibonacci, format_time
from .wheel import AREAS, WheelExhausted, dozen_of
from .window import BETTING_TIME, SPIN_TIME

__all__ = [
    "AREAS",
    "BETTING_TIME",
    "ChartNotes",
    "DEFAULT_CHIPS",
    "DEFAULT_LIMITS",
    "Entry",
    "LA_PARTAGE_TABLES",
    "Levels",
    "Ledger",
    "LiveStatsWindow",
    "LoggedSpin",
    "RealClock",
    "Refusal",
    "SPIN_LOG_FIELDS",
    "SPIN_LOG_FILE",
    "SPINWRIGHT_SERVICES",
    "SPIN_TIME",
    "SessionChart",
    "SimulatedClock",
    "SpinRecord",
    "StakeBar",
    "Table",
    "Tally",
    "WheelExhausted",
    "amount",
    "best_combination",
    "colour_of",
    "dozen_of",
    "fibonacci",
    "form_data_path",
    "format_time",
    "in_cents",
    "read_runs",
    "read_spin_log",
    "read_series",
    "seat",
    "seated",
    "write_form_data",
]
