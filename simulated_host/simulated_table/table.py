"""A simulated roulette table behind the host's `Spinwright` services.

The table spins a wheel of its own on a fixed rhythm (see `window`): betting opens, closes, the
ball spins, the result is shown and betting opens on the next spin. `can_I_bet` and
`bet_time_closed` wait on the table's clock until their state is reached, so whichever way a
caller combines them, a loop that asks for both once per pass sees one spin per pass. Chips
clicked while betting is open stand on the table until the spin is decided; the table pays them
and keeps every movement of money in its ledger.

Money on the table is counted in whole cents; amounts become exact decimals only where they leave
it (the ledger's entries, the spins' records), and the values the strategy receives are the very
objects it gave or the table was given (its chips, its limits). The moments at which betting closes
and the current spin is decided are worked out once per spin, and each service compares the clock
with them: a session of thousands of spins, or many sessions in a row, cost little beyond the
strategy's own calls.
"""

import collections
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
from .money import PLAIN_NUMBERS, amount, best_combination, decimal, in_cents
from .spin_log import SPIN_LOG_FILE, LoggedSpin, StreamedSpinLog, logged_spins, write_spin_log
from .tally import Tally
from .utilities import MULTIPLIERS, fibonacci, format_time
from .wheel import AREAS, DOZENS, ScriptedWheel, SeededWheel, check_result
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
# The area each dozen number clicks.
DOZEN_AREAS = {dozen: f"dozen {dozen}" for dozen in (1, 2, 3)}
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
    spins of the session with the chips that stood on them), `spins_decided`, `history` (every
    result shown, oldest first), `tally` (what the session's bets add up to), `refused` (clicks the
    table did not take), `clock`, `windows` (the live statistics windows opened), `reports` (the
    e-mail messages written) and `outcome` (as the last report gave it). `reset` readies it for
    the next session.
    """

    def __init__(self, casino: str = "Kelmora Live", name: str = "Auto Roulette", currency: str = "USD", *,
                 folder: str | os.PathLike | None, seed: object = None, results: Iterable[int] | None = None,
                 shown: Sequence[int] | None = None, display: int = 50, chips: Sequence = DEFAULT_CHIPS,
                 limits: Mapping[str, float] | None = None, la_partage: bool | None = None,
                 betting_time: float = BETTING_TIME, spin_time: float = SPIN_TIME, light_polls: int = 0,
                 clock: SimulatedClock | RealClock | None = None,
                 on_spin: Callable[[SpinRecord], object] | None = None, chart_notes: ChartNotes | None = None,
                 keep_spins: bool = True, log_spins_from: int | float | None = None) -> None:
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
        keep_spins: whether the table keeps every spin (`spins`, the ledger's `entries`, the whole
            `history`), as the spin log needs. Without, it keeps its `tally` and what its screen
            shows, so that a session's memory does not grow with the spins it watches.
        log_spins_from: the player's initial balance, for a table with a folder that keeps no spins: the
            spin log is then written as the spins are decided (`StreamedSpinLog`), and the spins with
            chips on them are kept (`bets_logged`).
        """
        for what, value in (("casino", casino), ("table name", name), ("currency", currency)):
            if not isinstance(value, str) or not value:
                raise ValueError(f"the {what} must be a non-empty string, not {value!r}")
        self.casino = casino
        self.name = name
        self.currency = currency
        self.clock = SimulatedClock() if clock is None else clock
        if isinstance(display, bool) or not isinstance(display, int) or display < 1:
            raise ValueError(f"display must be a whole number of results from 1 up, not {display!r}")
        self.display = display
        self.chips = self._offered_chips(chips)
        # The chips as offered -> their cents, so that selecting an offered chip converts nothing.
        self._chip_cents = {chip: in_cents(chip, "chip") for chip in self.chips}
        self.limits = self._stake_limits(limits)
        # Each area -> the limit that caps the chips standing on it, in cents.
        self._area_limits = {area: in_cents(self.limits[kinds.limit]) for area, kinds in AREAS.items()}
        # Each result -> the areas it wins, with what a winning chip on each brings back.
        self._winning = tuple({area: kinds.returns for area, kinds in AREAS.items() if result in kinds.numbers}
                              for result in range(37))
        self._latest_only = casino == LATEST_ONLY_CASINO
        self.la_partage = name in LA_PARTAGE_TABLES if la_partage is None else bool(la_partage)
        others = tuple(table for table in LA_PARTAGE_TABLES if table != name)
        self._la_partage_tables = (*others, name) if self.la_partage else others
        self._rhythm = (betting_time, spin_time)
        BettingWindow(self.clock.time(), betting_time, spin_time)  # the rhythm is checked before anything is kept
        if isinstance(light_polls, bool) or not isinstance(light_polls, int) or light_polls < 0:
            raise ValueError(f"light_polls must be a whole number from 0 up, not {light_polls!r}")
        self._light_polls_at_start = light_polls
        if on_spin is not None and not callable(on_spin):
            raise TypeError(f"on_spin must be callable, not {type(on_spin).__name__}")
        self._on_spin = on_spin
        self.chart_notes = chart_notes
        self.keeps_spins = keep_spins
        self._log_spins_from = log_spins_from
        self._records_spins = keep_spins or on_spin is not None or log_spins_from is not None

        self.folder = None if folder is None else Path(folder)
        self.records_folder = None if folder is None else self.folder / "records"
        self.outbox_folder = None if folder is None else self.folder / "outbox"
        self.charts_folder = None if folder is None else self.folder / "charts"
        self._combinations: dict[int | float, dict] = {}  # the stakes asked for -> their chips

        self.reset(seed=seed, results=results, shown=shown)

        # The same services as module objects, to hand to the plug-in in place of the host's modules.
        self.spinwright = types.ModuleType("Spinwright", "The host's table services, on this simulated table.")
        for service in SPINWRIGHT_SERVICES:
            setattr(self.spinwright, service, getattr(self, service))
        self.live_graph = types.ModuleType("Live_Graph", "The host's live statistics window, drawn to a file.")
        self.live_graph.LiveGraph = self.open_live_graph

    def reset(self, *, seed: object = None, results: Iterable[int] | None = None,
              shown: Sequence[int] | None = None) -> None:
        """Readies the table for a new session, as if it had just been set up with this wheel and screen
        (see the constructor): betting opens now, on the table's clock, and nothing of the last
        session is kept. The services and their modules stay the same objects."""
        wheel = self._make_wheel(seed, results)
        screen = self._shown_before_session(wheel, shown, self.display, scripted=results is not None)
        self._spin_wheel = wheel.spin
        self._history: list[int] | collections.deque[int] = (
            screen if self.keeps_spins else collections.deque(screen, maxlen=self.display))
        self.window = BettingWindow(self.clock.time(), *self._rhythm)
        self._light_polls = self._light_polls_at_start

        self.ledger = Ledger(keep_entries=self.keeps_spins)
        self.tally = Tally()
        self._step_before_last: int | None = None
        self._last_step: int | None = None
        self._spins: list[SpinRecord] = []
        self._last_spin: SpinRecord | None = None
        self._streamed = None if self._log_spins_from is None else StreamedSpinLog(
            self._spin_log_path(), decimal(self._log_spins_from, "initial balance"))
        self.refused: list[Refusal] = []
        self._refused_results: dict[int, int] = {}  # spin -> result, for the spins with a click refused
        self.windows: list[LiveStatsWindow] = []
        self.reports: list[Path] = []
        # What the host kept of the session, in memory whether or not it also went into files.
        self.saved_series: list[list] = []
        self.saved_runs: list[list] = []
        self.sent: list[records.Report] = []
        self.outcome: str | None = None  # as the run's report gives it
        self.muted = False
        self.messages_spoken = 0
        self._selected_chip: int | None = None  # in cents
        self._saved_spin_count: int | None = None

        # The spin being bet on: the spins decided before it, the chips standing on it (in the order
        # placed, and in cents by area), and the moments its betting closes and its result is shown.
        self._decided = 0
        self._chips_standing: list[tuple[str, int]] = []
        self._stakes: dict[str, int] = {}
        self._closes, self._decides = self.window.moments(0)

    def bindings(self) -> dict[str, object]:
        """What the plug-in module must see in place of the host's modules and of `time`, for
        example `for name, value in table.bindings().items(): setattr(Quorvane, name, value)`."""
        return {"Spinwright": self.spinwright, "Live_Graph": self.live_graph, "time": self.clock}

    @property
    def spins(self) -> list[SpinRecord]:
        """The decided spins of the session, in order, with the chips that stood on them."""
        if not self.keeps_spins:
            raise AttributeError("this table keeps no spins (keep_spins=False): its tally counts them")
        return self._spins

    @property
    def spins_decided(self) -> int:
        """How many spins of the session have their result shown, watched ones included."""
        return self._decided

    def result_of(self, spin: int) -> int | None:
        """The result of a spin of the session (1 for the first), None before it is decided. A table that
        keeps no spins knows the results of the spins on which it refused a click, and those its screen
        shows."""
        if not 1 <= spin <= self._decided:
            return None
        if self.keeps_spins:
            return self._spins[spin - 1].result
        if spin in self._refused_results:
            return self._refused_results[spin]
        on_screen = self._decided - spin + 1
        if on_screen > len(self._history):
            raise LookupError(f"this table keeps no spins (keep_spins=False): the result of spin {spin} is gone")
        return self._history[-on_screen]

    def last_decided_spin(self) -> SpinRecord | None:
        """The latest spin of the session whose result is shown, None before the first."""
        self._catch_up()
        return self._last_spin

    def spin_log(self, initial_balance: float) -> list[LoggedSpin]:
        """Every decided spin of the session with the player's balance after it, by the table's account."""
        return logged_spins(self.spins, self.ledger.entries, decimal(initial_balance, "initial balance"))

    def bets_logged(self, initial_balance: float) -> list[LoggedSpin]:
        """The decided spins with chips on them, as the spin log shows them."""
        if self._streamed is not None:
            return list(self._streamed.bets)
        return [spin for spin in self.spin_log(initial_balance) if spin.bet is not None]

    def write_spin_log(self, initial_balance: float) -> Path:
        """Writes the spin log into the records folder, as `spins.csv` (one written as the spins were decided
        takes its name)."""
        if self._streamed is not None:
            return self._streamed.finish()
        return write_spin_log(self._spin_log_path(), self.spin_log(initial_balance))

    def _spin_log_path(self) -> Path:
        if self.records_folder is None:
            raise ValueError("a table without a folder writes no files: spin_log() gives its spins")
        return self.records_folder / SPIN_LOG_FILE

    @property
    def standing_stake(self) -> Decimal:
        """The chips standing on the spin being bet on, not decided yet (a Decimal)."""
        return amount(sum(self._stakes.values()))

    @property
    def history(self) -> list[int]:
        """Every result shown, oldest first: those on the screen before the session, then the session's
        (a table that keeps no spins keeps only those its screen shows)."""
        return list(self._history)

    # --- reading the table -----------------------------------------------------------------

    def result_check(self, casino: str, table: str, k: int) -> int:
        """The k-th most recent result shown, 1 being the latest."""
        if casino != self.casino or table != self.name:
            self._check_table(casino, table)
        if self.clock.now >= self._decides:
            self._catch_up()
        # The latest result, which the strategy reads far more often than any other, in one step.
        if k.__class__ is int and k == 1 and self._history:
            return self._history[-1]
        self._check_history_position(k)
        return self._history[-k]

    def _check_history_position(self, k: object) -> None:
        if isinstance(k, bool) or not isinstance(k, int) or k < 1:
            raise ValueError(f"a history position counts from 1 (the latest result), not {k!r}")
        if self._latest_only and k != 1:
            raise ValueError(f"{LATEST_ONLY_CASINO} shows only its latest result (position 1), not position {k}")
        if k > self.display or k > len(self._history):
            raise IndexError(f"the table shows {min(self.display, len(self._history))} results; there is no position "
                             f"{k}")

    def save_last_results(self, casino: str, table: str) -> None:
        if casino != self.casino or table != self.name:
            self._check_table(casino, table)
        if self.clock.now >= self._decides:
            self._catch_up()
        self._saved_spin_count = self._decided

    def is_there_a_difference(self, casino: str, table: str) -> bool:
        """Whether a spin was shown since `save_last_results` (true when nothing was saved)."""
        if casino != self.casino or table != self.name:
            self._check_table(casino, table)
        if self.clock.now >= self._decides:
            self._catch_up()
        return self._saved_spin_count != self._decided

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
        return list(self._la_partage_tables)

    def get_base_units(self, casino: str, table: str, currency: str) -> list:
        self._check_table(casino, table, currency)
        return list(self.chips)

    # --- the betting window ------------------------------------------------------------------

    def can_I_bet(self, casino: str, table: str, option: object = None) -> bool:
        """Waits until betting is open (at once when it is), then answers true."""
        if casino != self.casino or table != self.name:
            self._check_table(casino, table)
        now = self.clock.now
        if now >= self._decides:
            self._catch_up()
        if now >= self._closes:
            self.clock.advance_to(self._decides)
            self._catch_up()
        return True

    def bet_time_closed(self, casino: str, table: str, option: object = None) -> bool:
        """Waits until betting on the current spin has closed (at once when it has), then answers true."""
        if casino != self.casino or table != self.name:
            self._check_table(casino, table)
        now = self.clock.now
        if now >= self._decides:
            self._catch_up()
        if now < self._closes:
            self.clock.advance_to(self._closes)
        return True

    # --- chips ---------------------------------------------------------------------------------

    def find_best_combination(self, casino: str, table: str, currency: str, amount: float, version: object) -> dict:
        if casino != self.casino or table != self.name or currency != self.currency:
            self._check_table(casino, table, currency)
        if amount.__class__ not in PLAIN_NUMBERS:
            return best_combination(amount, self.chips)
        # A progression asks for the same few stakes over and over.
        known = self._combinations.get(amount)
        if known is None:
            known = self._combinations[amount] = best_combination(amount, self.chips)
        return known.copy()

    def click_at_base_unit(self, casino: str, table: str, currency: str, chip: float, balance: float,
                           initial_balance: float, version: object) -> None:
        if casino != self.casino or table != self.name or currency != self.currency:
            self._check_table(casino, table, currency)
        cents = self._chip_cents.get(chip) if chip.__class__ in PLAIN_NUMBERS else None
        if cents is None:
            cents = in_cents(chip, "chip")
            if cents not in self._chip_cents.values():
                raise ValueError(f"the table has no chip of {chip!r}; its chips are {list(self.chips)}")
        self._selected_chip = cents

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
        area = DOZEN_AREAS.get(dozen) if dozen.__class__ is int else None
        if area is None:
            if isinstance(dozen, bool) or not isinstance(dozen, int) or dozen not in (1, 2, 3):
                raise ValueError(f"a dozen is 1, 2 or 3, not {dozen!r}")
            area = f"dozen {dozen}"
        self._place(casino, table, area)

    def click_at_undo(self, casino: str, table: str, balance: float, initial_balance: float) -> None:
        """Takes back the chip placed last."""
        if casino != self.casino or table != self.name:
            self._check_table(casino, table)
        now = self.clock.now
        if now >= self._decides:
            self._catch_up()
        if now >= self._closes:
            self._refuse("undo", None, "betting is closed, the chips stay")
            return
        if not self._chips_standing:
            raise RuntimeError("there is no chip on the table to take back")
        area, chip = self._chips_standing.pop()
        standing = self._stakes[area] - chip
        if standing:
            self._stakes[area] = standing
        else:
            del self._stakes[area]
        self.ledger.record(self._decided + 1, "undo", area, chip)

    # --- the player's side of the host ------------------------------------------------------------

    def fibonacci(self, step: int) -> int:
        # The steps a progression asks for are few and known: those are read at once, the rest worked out and checked.
        multiplier = MULTIPLIERS[step] if step.__class__ is int and 0 <= step < len(MULTIPLIERS) else fibonacci(step)
        self._step_before_last, self._last_step = self._last_step, step
        return multiplier

    @property
    def steps_asked(self) -> tuple[int | None, int | None]:
        """The last two progression steps the player asked the multiplier of, the latest last (None where it
        asked fewer): a live run's tell the stake it set for its next bet (see session.stop.next_stake)."""
        return self._step_before_last, self._last_step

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

    def _catch_up(self) -> None:
        """Decides every spin whose result is due by the clock: the table does not wait for anyone."""
        while self.clock.now >= self._decides:
            self._decide_spin()

    def _decide_spin(self) -> None:
        """Shows the result of the spin being bet on, pays the chips that won on it, and opens betting on
        the next spin."""
        result = self._spin_wheel()
        number = self._decided + 1
        self._decided = number
        self._history.append(result)
        if self.refused and self.refused[-1].spin == number:
            self._refused_results[number] = result
        stakes = self._stakes
        returned = 0
        if stakes:
            ledger = self.ledger
            winning = self._winning[result]
            staked, on_dozens = 0, ()
            for area, stake in stakes.items():
                staked += stake
                if area in DOZENS:
                    on_dozens += (stake,)
                if area in winning:
                    payout = stake * winning[area]
                    ledger.record(number, "payout", area, payout)
                    returned += payout
                elif result == 0 and self.la_partage and area not in DOZENS:
                    refund = _half_to_the_cent(stake)
                    ledger.record(number, "la partage", area, refund)
                    returned += refund
            self.tally.count(staked, on_dozens, ledger.net_cents)
            # Nothing stands on the next spin yet.
            self._stakes = {}
            self._chips_standing = []
        self._closes, self._decides = self.window.moments(number)
        if self._records_spins:
            record = SpinRecord(number, result, {area: amount(stake) for area, stake in stakes.items()},
                                amount(returned))
            self._last_spin = record
            if self.keeps_spins:
                self._spins.append(record)
            if self._streamed is not None:
                self._streamed(record)
            if self._on_spin is not None:
                self._on_spin(record)

    def _place(self, casino: str, table: str, area: str) -> None:
        """Places the selected chip on `area`, if betting is open and the area's limit allows it."""
        if casino != self.casino or table != self.name:
            self._check_table(casino, table)
        now = self.clock.now
        if now >= self._decides:
            self._catch_up()
        chip = self._selected_chip
        if chip is None:
            raise RuntimeError(f"no chip is selected for {area}: click_at_base_unit selects one first")
        if now >= self._closes:
            self._refuse(area, chip, "betting is closed")
            return
        standing = self._stakes.get(area, 0) + chip
        if standing > self._area_limits[area]:
            kind = AREAS[area].limit
            self._refuse(area, chip, f"over the table's {kind} limit of {self.limits[kind]}")
            return
        self._stakes[area] = standing
        self._chips_standing.append((area, chip))
        self.ledger.record(self._decided + 1, "stake", area, -chip)

    def _refuse(self, action: str, chip: int | None, reason: str) -> None:
        shown = None if chip is None else amount(chip)
        self.refused.append(Refusal(self._decided + 1, action, shown, reason))
        what = f"the chip of {shown} on {action} was not placed" if chip is not None else f"{action} was not done"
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

    @staticmethod
    def _shown_before_session(wheel: SeededWheel | ScriptedWheel, shown: Sequence[int] | None, display: int,
                              scripted: bool) -> list[int]:
        if shown is None:
            return [] if scripted else [wheel.spin() for _ in range(display)]
        if len(shown) > display:
            raise ValueError(f"the screen shows {display} results, not the {len(shown)} given")
        return [check_result(result) for result in reversed(shown)]

    @staticmethod
    def _offered_chips(chips: Sequence) -> tuple:
        values = [in_cents(chip, "chip") for chip in chips]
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
            if in_cents(limit, f"the {kind} limit") <= 0:
                raise ValueError(f"the {kind} limit must be positive, not {limit!r}")
        return merged


def _half_to_the_cent(stake: int) -> int:
    # The host's software halves the stake's binary value and rounds it with Python's round, as a
    # player's own Python arithmetic would: 0.75 gives back 0.38, 0.25 gives back 0.12.
    return round(round(stake / 100 * 0.5, 2) * 100)
