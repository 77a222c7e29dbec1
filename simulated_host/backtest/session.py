"""One session of the real strategy on a fresh simulated table, and the small record it leaves.

The native `Quorvane_Strategy` plays unchanged: the table is seated in place of the host's
modules, the options go in through `number`, the live statistics window is off, and the table
keeps the host's records in memory, so nothing is written to disk. What comes back is what the
statistics need, not the table: outcome, net result, turnover by kind of bet, spins, largest
stake, deepest drawdown, and whether the table's ledger agrees with the run's final balance.
"""

import contextlib
import enum
import io
import threading
from collections.abc import Sequence
from dataclasses import dataclass
from decimal import Decimal

import simulated_table as sim
from session.summary import odd_cent_dozen_bets

from .settings import Settings

CURRENCY, VERSION, PLAYER = "USD", "backtest", "player@example.com"
UNFINISHED = "unfinished"
OUTCOMES = ("Won", "Lost", "Table Limit", "Tied", UNFINISHED)


class LedgerCheck(enum.StrEnum):
    """How the table's ledger stands against the run's final balance."""

    AGREES = "agrees"
    # A dozen stake of an odd number of cents cannot be halved onto two dozens: the table took or paid
    # a cent more or less than the run counted.
    ODD_CENT_DOZEN = "odd-cent dozen stake"
    DISAGREES = "disagrees"
    # A session whose recording ran out never reported a final balance to check against.
    NOT_CHECKED = "not checked"


AGREES, ODD_CENT_DOZEN, DISAGREES, NOT_CHECKED = LedgerCheck

# The plug-in's module bindings are process-wide: one session at a time per process, even on a
# worker that runs tasks on several threads.
_one_session_at_a_time = threading.Lock()


@dataclass(frozen=True, slots=True)
class SessionRecord:
    """What one session leaves for the report. Money is in the run's currency, to the cent; the
    figures of an unfinished session (a recording that ran out) cover the spins it played."""

    combination: int
    session: int
    seed: int | None  # the table's seed, or None for a session replayed from a recording
    first_result: int | None  # the recording's result (from 1) on which a replayed session began
    outcome: str
    net: float  # the final balance minus the initial balance, as the run counted it
    spins: int  # the table's spins during the session, watched ones included
    bets: int  # the spins with chips on them
    staked_even: float  # the turnover on even-money chances
    staked_dozen: float  # the turnover on dozens
    largest_stake: float  # the most money on the table on one spin
    deepest_drawdown: float  # the largest fall of the balance from its highest point before it
    table_seconds: float  # the session's time at the table's rhythm
    ledger: LedgerCheck
    ledger_apart: float  # the table's balance minus the run's
    path: tuple | None = None  # the balance at the start and after each spin with chips, when asked for

    @property
    def finished(self) -> bool:
        return self.outcome != UNFINISHED

    @property
    def turnover(self) -> float:
        return self.staked_even + self.staked_dozen


def play_session(settings: Settings, *, combination: int = 0, session: int = 0, seed: int | None = None,
                 results: Sequence[int] | None = None, shown: Sequence[int] | None = None,
                 first_result: int | None = None, keep_path: bool = False) -> tuple[SessionRecord, sim.Table]:
    """Plays one session on a table spinning a seeded wheel (`seed`) or the given `results` (with
    `shown` on its screen), and returns its record with the table it was played on."""
    import Quorvane  # once per process: the stand-in host modules beside this package are imported with it

    with _one_session_at_a_time:
        table = sim.Table(settings.casino, settings.table, CURRENCY, folder=None, seed=seed, results=results,
                          shown=shown, chips=settings.chips, limits=settings.limits)
        for name, value in table.bindings().items():
            setattr(Quorvane, name, value)
        exhausted = False
        # The strategy's own console lines and the table's remarks are of no use over many sessions.
        with contextlib.redirect_stdout(_discarded):
            try:
                Quorvane.Quorvane_Strategy(settings.casino, settings.table, CURRENCY, settings.base_unit,
                                           settings.balance, settings.goal, settings.loss_limit, settings.options,
                                           PLAYER, VERSION, False)
            except sim.WheelExhausted:
                exhausted = True
    return _record(settings, table, combination, session, seed, first_result, exhausted, keep_path), table


class _Discarded(io.TextIOBase):
    def write(self, text: str) -> int:
        return len(text)


_discarded = _Discarded()


def _record(settings: Settings, table: sim.Table, combination: int, session: int, seed: int | None,
            first_result: int | None, exhausted: bool, keep_path: bool) -> SessionRecord:
    initial = _exact(settings.balance)
    path = balance_path(table, initial)
    if exhausted:
        # The run never reported: its result is the table's, over the spins decided.
        outcome, final, apart, check = UNFINISHED, path[-1], Decimal(0), NOT_CHECKED
    else:
        record = table.saved_runs[-1]  # date, casino, strategy, base unit, initial balance, goal, balance, outcome, ...
        outcome, final = record[7], _exact(record[6])
        apart = table.ledger.balance(settings.balance) - final
        check = _ledger_check(table, settings, apart)
    staked_even, staked_dozen = _turnover(table)
    return SessionRecord(
        combination=combination, session=session, seed=seed, first_result=first_result, outcome=outcome,
        net=float(final - initial), spins=len(table.spins), bets=len(path) - 1,
        staked_even=float(staked_even), staked_dozen=float(staked_dozen),
        largest_stake=float(max((sum(spin.stakes.values()) for spin in table.spins), default=Decimal(0))),
        deepest_drawdown=float(deepest_drawdown(path)),
        table_seconds=table.clock.time() - table.window.first_opening,
        ledger=check, ledger_apart=float(apart),
        path=tuple(float(balance) for balance in path) if keep_path else None)


def balance_path(table: sim.Table, initial: Decimal) -> list[Decimal]:
    """The balance by the table's ledger at the start and after every spin that had chips on it."""
    moved: dict[int, Decimal] = {}
    for entry in table.ledger.entries:
        moved[entry.spin] = moved.get(entry.spin, Decimal(0)) + entry.amount
    path = [initial]
    for spin in table.spins:
        if spin.stakes:
            path.append(path[-1] + moved[spin.number])
    return path


def _exact(amount: int | float) -> Decimal:
    return Decimal(repr(amount)) if isinstance(amount, float) else Decimal(amount)


def _turnover(table: sim.Table) -> tuple[Decimal, Decimal]:
    """The money that stood on even-money chances and on dozens when the spins were decided."""
    even, dozen = Decimal(0), Decimal(0)
    for spin in table.spins:
        for area, stake in spin.stakes.items():
            if sim.AREAS[area].even_money:
                even += stake
            else:
                dozen += stake
    return even, dozen


def _ledger_check(table: sim.Table, settings: Settings, apart: Decimal) -> LedgerCheck:
    if not apart:
        return AGREES
    odd = odd_cent_dozen_bets(table, settings.base_unit)
    return ODD_CENT_DOZEN if odd and abs(apart) <= odd * Decimal("0.01") else DISAGREES


def deepest_drawdown(path: Sequence[Decimal]) -> Decimal:
    """The largest fall of a balance below the highest balance before it (0 for a path that never falls)."""
    deepest, highest = Decimal(0), path[0]
    for balance in path:
        highest = max(highest, balance)
        deepest = max(deepest, highest - balance)
    return deepest
