"""The live statistics window. It keeps what the strategy shows in it and, when its event loop
would start, draws the balance curve with the stakes into a PNG file instead of a screen.

The strategy shows each stake before the spin it is placed on, and never the first; the window
draws every stake at the spin that settled it, as the table saw it: on each update it notes which
spin of the table the run's latest point settled."""

from pathlib import Path
from typing import Protocol

from .chart import ChartNotes, SessionChart, StakeBar, chart_title
from .ledger import SpinRecord


class ShownTable(Protocol):
    """What the window reads of the table it shows (the simulated table is one)."""

    casino: str
    name: str
    outcome: str | None
    chart_notes: ChartNotes | None

    def last_decided_spin(self) -> SpinRecord | None: ...


class LiveStatsWindow:
    def __init__(self, title: str, strategy: str, icon: str, initial_balance: float, chart: Path | None,
                 table: ShownTable | None = None) -> None:
        self.title = title
        self.strategy = strategy
        self.icon = icon
        self.initial_balance = initial_balance
        self.chart = chart  # where `run` draws the window; None: nowhere
        self.table = table  # the table the window shows, for its spins, names, outcome and notes
        self.spins: list = []
        self.balances: list = []
        self.stakes: dict = {}  # spin number -> the stake shown with it (0 at the start and the end)
        self.settled: dict[int, SpinRecord] = {}  # the run's spin -> the table's spin that settled it
        self.updates = 0
        self.keep_alives = 0
        self.ran = False

    def update_graph(self, strategy: str, spins: list, balances: list, stake: float) -> None:
        if len(spins) != len(balances):
            raise ValueError(f"update_graph needs as many balances as spins, not {len(balances)} for {len(spins)}")
        if not spins:
            raise ValueError("update_graph needs at least one point")
        self.strategy = strategy
        self.spins = list(spins)
        self.balances = list(balances)
        self.stakes[spins[-1]] = stake
        self.updates += 1
        # A point is shown once the run has read the result of its latest spin, before it bets again:
        # that spin is the table's latest decided one.
        if self.table is not None and spins[-1] != 0 and spins[-1] not in self.settled:
            decided = self.table.last_decided_spin()
            if decided is not None:
                self.settled[spins[-1]] = decided

    def keep_alive(self) -> None:
        self.keep_alives += 1

    def run(self) -> None:
        """The window's event loop: here the window is drawn to `chart`, and the call returns."""
        if self.chart is not None:
            self.draw(self.chart)
        self.ran = True

    def session_chart(self) -> SessionChart:
        stakes = [StakeBar.settled(spin, record) for spin, record in sorted(self.settled.items()) if record.stakes]
        where = f"{self.table.casino}, {self.table.name}" if self.table is not None else self.title
        outcome = self.table.outcome if self.table is not None else None
        notes = self.table.chart_notes if self.table is not None else None
        last_spin, balance = (self.spins[-1], self.balances[-1]) if self.spins else (0, self.initial_balance)
        title = chart_title(self.strategy, where, outcome, balance, last_spin, self.initial_balance)
        return SessionChart(title, self.spins, self.balances, stakes, self.initial_balance,
                            notes.levels if notes else None, notes.settings if notes else "")

    def draw(self, path: Path) -> Path:
        return self.session_chart().draw(path)
