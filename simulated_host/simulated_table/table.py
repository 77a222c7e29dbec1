"""A simulated roulette table behind the host's `Spinwright` services.

The table spins a wheel of its own on a fixed rhythm (see `window`): betting opens, closes, the
ball spins, the result is shown and betting opens on the next spin. `can_I_bet` and
`bet_time_closed` wait on the table's clock until their state is reached, so whichever way a
caller combines them, a loop that asks for both once per pass sees one spin per pass. Chips
clicked while betting is open stand on the table until the spin is decided; the table pays them
and keeps every movement of money in its ledger.
"""

import os
import types
from collections.abc import Callable, Iterable, Mapping, Sequence
from decimal import Decimal
from pathlib import Path

from . import records
from .chart import ChartNotes
from .clock import RealClock, SimulatedClock
from .ledger import Ledger, Refusal, SpinRecord
from .live_graph import LiveStatsWindow
from .money import best_combination, decimal, money
from .spin_log import SPIN_LOG_FILE, LoggedSpin, logged_spins, write_spin_log
from .utilities import fibonacci, format_time
from .wheel import AREAS, ScriptedWheel, SeededWheel, check_result
from .window import BETTING_TIME, SPIN_TIME, BettingWindow

# Every service of the host's `Spinwright` module, as the strategy calls them.
SPINWRIGHT_SERVICES = (
    "result_check",
    "is_there_a_difference",
    "save_last_results",
    "max_bets",
    "is_light",
    "la_partage_tables",
    "get_base_units",
    "can_I_bet",
    "bet_time_closed",
    "find_best_combination",
    "click_at_base_unit",
    "click_on_red",
    "click_on_black",
    "click_on_even",
    "click_on_odd",
    "click_on_first_half",
    "click_on_second_half",
    "click_on_twelve",
    "click_at_undo",
    "fibonacci",
    "mute",
    "speak_message",
    "format_time",
    "save_balance",
    "save_data",
    "send_email",
)

# The casino whose screen shows only its latest result.
LATEST_ONLY_CASINO = "Stake_us"
# Tables that give back half of an even-money stake when the zero comes up.
LA_PARTAGE_TABLES = ("French Roulette", "Auto French Roulette", "La Partage Roulette")
DEFAULT_CHIPS = (0.1, 0.2, 0.5, 1, 2, 5, 10, 25)
# The table's stake limits, in the order `max_bets` lists them; element 6 is the even-money limit.
DEFAULT_LIMITS = {
    "straight up": 500,
    "split": 1000,
    "street": 1500,
    "corner": 2000,
    "six line": 3000,
    "dozen or column": 2500,
    "even money": 5000,
}


class Table:
    """One table of one casino, played by one player through the host's services.

    The table's state can be read at any time: `ledger` (every stake and payout), `spins` (the
    spins of the session with the chips that stood on them), `history` (every result shown,
    oldest first), `refused` (clicks the table did not take), `clock`, `windows` (the live
    statistics windows opened), `reports` (the e-mail messages written) and `outcome` (as the
    last report gave it).
    """

    def __init__(self, casino: str = "Kelmora Live", name: str = "Auto Roulette", currency: str = "USD", *,
                 folder: str | os.PathLike | None, seed: object = None, results: Iterable[int] | None = None,
                 shown: Sequence[int] | None = None, display: int = 50, chips: Sequence = DEFAULT_CHIPS,
                 limits: Mapping[str, float] | None = None, la_partage: bool | None = None,
                 betting_time: float = BETTING_TIME, spin_time: float = SPIN_TIME, light_polls: int = 0,
                 clock: SimulatedClock | RealClock | None = None,
                 on_spin: Callable[[SpinRecord], object] | None = None, chart_notes: ChartNotes | None = None) -> None:
        """
        casino, name, currency: the identifiers the strategy passes to every service.
        folder: the host's working folder; records, the outbox and charts go into it. None keeps
            them in memory only (`saved_series`, `saved_runs`, `sent`), for many sessions in a row.
        seed: the seed of the table's own wheel. results: the results the wheel lands on, in order,
            instead of a seeded wheel.
        shown: the results on the table's screen before the session, newest first; by default
            `display` results of the seeded wheel (none for a scripted wheel).
        display: how many results the screen shows, so how far back `result_check` can read.
        chips: the chip values, in the order `get_base_units` lists them.
        limits: stake limits by name (see DEFAULT_LIMITS), replacing the defaults given.
        la_partage: whether the zero gives back half of an even-money stake; by default, whether
            the table's name is one of LA_PARTAGE_TABLES.
        betting_time, spin_time: the table's rhythm in seconds.
        light_polls: how many `is_light` questions are answered true before the table is dark.
        clock: a SimulatedClock (the default) or RealClock (the table's real pace).
        on_spin: called with the record of each spin of the session once it is decided, to follow
            a session as it is played.
        chart_notes: the session's settings and limits, which the player set in the host's form, for
            the chart of the live statistics window.
        """
        for what, value in (("casino", casino), ("table name", name), ("currency", currency)):
            if not isinstance(value, str) or not value:
                raise ValueError(f"the {what} must be a non-empty string, not {value!r}")
        self.casino = casino
        self.name = name
        self.currency = currency
        self.clock = SimulatedClock() if clock is None else clock
        self._wheel = self._make_wheel(seed, results)
        self._history = self._shown_before_session(shown, display, scripted=results is not None)
        self.display = display
        self.chips = self._offered_chips(chips)
        # The chips as offered -> their exact values, so that selecting an offered chip converts nothing.
        self._chip_values = {chip: money(chip) for chip in self.chips}
        self.limits = self._stake_limits(limits)
        self._limit_values = {kind: money(limit) for kind, limit in self.limits.items()}
        self.la_partage = name in LA_PARTAGE_TABLES if la_partage is None else bool(la_partage)
        self.window = BettingWindow(self.clock.time(), betting_time, spin_time)
        if isinstance(light_polls, bool) or not isinstance(light_polls, int) or light_polls < 0:
            raise ValueError(f"light_polls must be a whole number from 0 up, not {light_polls!r}")
        self._light_polls = light_polls
        if on_spin is not None and not callable(on_spin):
            raise TypeError(f"on_spin must be callable, not {type(on_spin).__name__}")
        self._on_spin = on_spin
        self.chart_notes = chart_notes

        self.folder = None if folder is None else Path(folder)
        self.records_folder = None if folder is None else self.folder / "records"
        self.outbox_folder = None if folder is None else self.folder / "outbox"
        self.charts_folder = None if folder is None else self.folder / "charts"

        self.ledger = Ledger()
        self.spins: list[SpinRecord] = []
        self.refused: list[Refusal] = []
        self.windows: list[LiveStatsWindow] = []
        self.reports: list[Path] = []
        # What the host kept of the session, in memory whether or not it also went into files.
        self.saved_series: list[list] = []
        self.saved_runs: list[list] = []
        self.sent: list[records.Report] = []
        self.outcome: str | None = None  # as the run's report gives it
        self.muted = False
        self.messages_spoken = 0
        self._chips_standing: list[tuple[str, Decimal]] = []
        self._selected_chip: Decimal | None = None
        self._saved_spin_count: int | None = None

        # The same services as module objects, to hand to the plug-in in place of the host's modules.
        self.spinwright = types.ModuleType("Spinwright", "The host's table services, on this simulated table.")
        for service in SPINWRIGHT_SERVICES:
            setattr(self.spinwright, service, getattr(self, service))
        self.live_graph = types.ModuleType("Live_Graph", "The host's live statistics window, drawn to a file.")
        self.live_graph.LiveGraph = self.open_live_graph

    def bindings(self) -> dict[str, object]:
        """What the plug-in module must see in place of the host's modules and of `time`, for
        example `for name, value in table.bindings().items(): setattr(Quorvane, name, value)`."""
        return {"Spinwright": self.spinwright, "Live_Graph": self.live_graph, "time": self.clock}

    def last_decided_spin(self) -> SpinRecord | None:
        """The latest spin of the session whose result is shown, None before the first."""
        self._catch_up()
        return self.spins[-1] if self.spins else None

    def spin_log(self, initial_balance: float) -> list[LoggedSpin]:
        """Every decided spin of the session with the player's balance after it, by the table's account."""
        return logged_spins(self.spins, self.ledger.entries, decimal(initial_balance, "initial balance"))

    def write_spin_log(self, initial_balance: float) -> Path:
        """Writes the spin log into the records folder, as `spins.csv`."""
        if self.records_folder is None:
            raise ValueError("a table without a folder writes no files: spin_log() gives its spins")
        return write_spin_log(self.records_folder / SPIN_LOG_FILE, self.spin_log(initial_balance))

    @property
    def history(self) -> list[int]:
        """Every result shown, oldest first: those on the screen before the session, then the session's."""
        return list(self._history)

    # --- reading the table -----------------------------------------------------------------

    def result_check(self, casino: str, table: str, k: int) -> int:
        """The k-th most recent result shown, 1 being the latest."""
        self._check_table(casino, table)
        self._catch_up()
        if isinstance(k, bool) or not isinstance(k, int) or k < 1:
            raise ValueError(f"a history position counts from 1 (the latest result), not {k!r}")
        if self.casino == LATEST_ONLY_CASINO and k != 1:
            raise ValueError(f"{LATEST_ONLY_CASINO} shows only its latest result (position 1), not position {k}")
        readable = min(self.display, len(self._history))
        if k > readable:
            raise IndexError(f"the table shows {readable} results; there is no position {k}")
        return self._history[-k]

    def save_last_results(self, casino: str, table: str) -> None:
        self._check_table(casino, table)
        self._catch_up()
        self._saved_spin_count = len(self.spins)

    def is_there_a_difference(self, casino: str, table: str) -> bool:
        """Whether a spin was shown since `save_last_results` (true when nothing was saved)."""
        self._check_table(casino, table)
        self._catch_up()
        return self._saved_spin_count != len(self.spins)

    def max_bets(self, casino: str, table: str) -> list:
        self._check_table(casino, table)
        return list(self.limits.values())

    def is_light(self, casino: str, table: str) -> bool:
        self._check_table(casino, table)
        if self._light_polls:
            self._light_polls -= 1
            return True
        return False

    def la_partage_tables(self) -> list[str]:
        others = [name for name in LA_PARTAGE_TABLES if name != self.name]
        return [*others, self.name] if self.la_partage else others

    def get_base_units(self, casino: str, table: str, currency: str) -> list:
        self._check_table(casino, table, currency)
        return list(self.chips)

    # --- the betting window ------------------------------------------------------------------

    def can_I_bet(self, casino: str, table: str, option: object = None) -> bool:
        """Waits until betting is open (at once when it is), then answers true."""
        self._check_table(casino, table)
        self._catch_up()
        if not self._betting_open():
            self.clock.advance_to(self.window.decides(len(self.spins)))
            self._catch_up()
        return True

    def bet_time_closed(self, casino: str, table: str, option: object = None) -> bool:
        """Waits until betting on the current spin has closed (at once when it has), then answers true."""
        self._check_table(casino, table)
        self._catch_up()
        if self._betting_open():
            self.clock.advance_to(self.window.closes(len(self.spins)))
        return True

    # --- chips ---------------------------------------------------------------------------------

    def find_best_combination(self, casino: str, table: str, currency: str, amount: float, version: object) -> dict:
        self._check_table(casino, table, currency)
        return best_combination(amount, self.chips)

    def click_at_base_unit(self, casino: str, table: str, currency: str, chip: float, balance: float,
                           initial_balance: float, version: object) -> None:
        self._check_table(casino, table, currency)
        value = self._chip_values.get(chip) if chip.__class__ in (int, float) else None
        if value is None:
            value = money(chip, "chip")
        if value not in self._chip_values.values():
            raise ValueError(f"the table has no chip of {chip!r}; its chips are {list(self.chips)}")
        self._selected_chip = value

    def click_on_red(self, casino: str, table: str) -> None:
        self._place(casino, table, "red")

    def click_on_black(self, casino: str, table: str) -> None:
        self._place(casino, table, "black")

    def click_on_even(self, casino: str, table: str) -> None:
        self._place(casino, table, "even")

    def click_on_odd(self, casino: str, table: str) -> None:
        self._place(casino, table, "odd")

    def click_on_first_half(self, casino: str, table: str) -> None:
        self._place(casino, table, "1-18")

    def click_on_second_half(self, casino: str, table: str) -> None:
        self._place(casino, table, "19-36")

    def click_on_twelve(self, casino: str, table: str, dozen: int) -> None:
        if isinstance(dozen, bool) or not isinstance(dozen, int) or dozen not in (1, 2, 3):
            raise ValueError(f"a dozen is 1, 2 or 3, not {dozen!r}")
        self._place(casino, table, f"dozen {dozen}")

    def click_at_undo(self, casino: str, table: str, balance: float, initial_balance: float) -> None:
        """Takes back the chip placed last."""
        self._check_table(casino, table)
        self._catch_up()
        if not self._betting_open():
            self._refuse("undo", None, "betting is closed, the chips stay")
            return
        if not self._chips_standing:
            raise RuntimeError("there is no chip on the table to take back")
        area, chip = self._chips_standing.pop()
        self.ledger.record(self._current_spin, "undo", area, chip)

    # --- the player's side of the host ------------------------------------------------------------

    fibonacci = staticmethod(fibonacci)
    format_time = staticmethod(format_time)

    def mute(self, casino: str, table: str) -> None:
        self._check_table(casino, table)
        self.muted = True
        self._say(f"sound of {self.casino}, {self.name} muted")

    def speak_message(self) -> None:
        self.messages_spoken += 1
        self._say('(spoken) "The table is in light mode. Please switch it to dark mode."')

    def save_balance(self, series: list) -> None:
        self.saved_series.append(records.checked_series(series))
        if self.records_folder is not None:
            records.append_series(self.records_folder, self.saved_series[-1])

    def save_data(self, record: list) -> None:
        self.saved_runs.append(records.checked_run(record))
        if self.records_folder is not None:
            records.append_run(self.records_folder, self.saved_runs[-1])

    def send_email(self, casino: str, table: str, to_addr: str, outcome: str, currency: str, base_unit: float,
                   initial_balance: float, balance: float, goal: float, duration: str, strategy: str, *,
                   from_addr: str) -> None:
        """Writes the report into the outbox instead of sending it."""
        self._check_table(casino, table, currency)
        values = (casino, table, to_addr, outcome, currency, base_unit, initial_balance, balance, goal, duration,
                  strategy)
        self.sent.append(records.checked_report(values, from_addr, self.clock.time()))
        if self.outbox_folder is not None:
            self.reports.append(records.write_report(self.outbox_folder, self.sent[-1]))
        self.outcome = outcome

    def open_live_graph(self, title: str, strategy: str, icon: str, initial_balance: float) -> LiveStatsWindow:
        """`Live_Graph.LiveGraph`: a statistics window whose `run` draws it into the charts folder
        (a table without a folder keeps the window's series only)."""
        chart = None if self.charts_folder is None else self.charts_folder / f"live_stats_{len(self.windows) + 1}.png"
        window = LiveStatsWindow(title, strategy, icon, initial_balance, chart, table=self)
        self.windows.append(window)
        return window

    # --- inside the table ------------------------------------------------------------------

    @property
    def _current_spin(self) -> int:
        """The number of the spin being bet on, 1 for the session's first."""
        return len(self.spins) + 1

    def _betting_open(self) -> bool:
        return self.clock.time() < self.window.closes(len(self.spins))

    def _catch_up(self) -> None:
        """Decides every spin whose result is due by the clock: the table does not wait for anyone."""
        while self.clock.time() >= self.window.decides(len(self.spins)):
            self._decide_spin()

    def _decide_spin(self) -> None:
        result = self._wheel.spin()
        number = self._current_spin
        stakes: dict[str, Decimal] = {}
        for area, chip in self._chips_standing:
            stakes[area] = stakes.get(area, Decimal(0)) + chip
        returned = Decimal(0)
        for area, stake in stakes.items():
            if result in AREAS[area].numbers:
                payout = stake * AREAS[area].returns
                self.ledger.record(number, "payout", area, payout)
                returned += payout
            elif result == 0 and self.la_partage and AREAS[area].even_money:
                refund = _half_to_the_cent(stake)
                self.ledger.record(number, "la partage", area, refund)
                returned += refund
        self._chips_standing.clear()
        self._history.append(result)
        record = SpinRecord(number, result, stakes, returned)
        self.spins.append(record)
        if self._on_spin is not None:
            self._on_spin(record)

    def _place(self, casino: str, table: str, area: str) -> None:
        self._check_table(casino, table)
        self._catch_up()
        chip = self._selected_chip
        if chip is None:
            raise RuntimeError(f"no chip is selected for {area}: click_at_base_unit selects one first")
        if not self._betting_open():
            self._refuse(area, chip, "betting is closed")
            return
        kind = AREAS[area].limit
        standing = sum((placed for placed_on, placed in self._chips_standing if placed_on == area), Decimal(0))
        if standing + chip > self._limit_values[kind]:
            self._refuse(area, chip, f"over the table's {kind} limit of {self.limits[kind]}")
            return
        self._chips_standing.append((area, chip))
        self.ledger.record(self._current_spin, "stake", area, -chip)

    def _refuse(self, action: str, chip: Decimal | None, reason: str) -> None:
        self.refused.append(Refusal(self._current_spin, action, chip, reason))
        what = f"the chip of {chip} on {action} was not placed" if chip is not None else f"{action} was not done"
        self._say(f"{reason}: {what}")

    def _check_table(self, casino: str, table: str, currency: str | None = None) -> None:
        if casino != self.casino or table != self.name:
            raise ValueError(f"this is {self.casino!r}, {self.name!r}; the call named {casino!r}, {table!r}")
        if currency is not None and currency != self.currency:
            raise ValueError(f"this table plays in {self.currency!r}, not {currency!r}")

    def _say(self, text: str) -> None:
        print(f"[Spinwright] {text}")

    @staticmethod
    def _make_wheel(seed: object, results: Iterable[int] | None) -> SeededWheel | ScriptedWheel:
        if results is None:
            return SeededWheel(seed)
        if seed is not None:
            raise ValueError("a table spins either a seeded wheel or scripted results, not both")
        return ScriptedWheel(results)

    def _shown_before_session(self, shown: Sequence[int] | None, display: int, scripted: bool) -> list[int]:
        if isinstance(display, bool) or not isinstance(display, int) or display < 1:
            raise ValueError(f"display must be a whole number of results from 1 up, not {display!r}")
        if shown is None:
            return [] if scripted else [self._wheel.spin() for _ in range(display)]
        if len(shown) > display:
            raise ValueError(f"the screen shows {display} results, not the {len(shown)} given")
        return [check_result(result) for result in reversed(shown)]

    @staticmethod
    def _offered_chips(chips: Sequence) -> tuple:
        values = [money(chip, "chip") for chip in chips]
        if not values or min(values) <= 0 or len(set(values)) != len(values):
            raise ValueError(f"the chips must be distinct positive amounts, not {list(chips)}")
        return tuple(chips)

    @staticmethod
    def _stake_limits(limits: Mapping[str, float] | None) -> dict:
        given = dict(limits or {})
        unknown = given.keys() - DEFAULT_LIMITS.keys()
        if unknown:
            raise ValueError(f"unknown stake limits {sorted(unknown)}; the limits are {list(DEFAULT_LIMITS)}")
        merged = {**DEFAULT_LIMITS, **given}
        for kind, limit in merged.items():
            if money(limit, f"the {kind} limit") <= 0:
                raise ValueError(f"the {kind} limit must be positive, not {limit!r}")
        return merged


def _half_to_the_cent(stake: Decimal) -> Decimal:
    # The host's software halves the stake's binary value and rounds it with Python's round, as a
    # player's own Python arithmetic would: 0.75 gives back 0.38, 0.25 gives back 0.12.
    return Decimal(repr(round(float(stake) * 0.5, 2)))
