"""One session of the real strategy on a fresh simulated table, and the small record it leaves.

The native `Quorvane_Strategy` plays unchanged: the table is seated in place of the host's
modules, the options go in through `number`, the live statistics window is off, and the table
keeps the host's records in memory, so nothing is written to disk. What comes back is what the
statistics need, not the table: outcome, net result (by the run's count and by the table's
ledger), turnover by kind of bet, spins, largest stake, deepest drawdown and lowest balance, and
how the table's ledger stands against the run's final balance, with the chips the table refused.
"""

import contextlib
import enum
import io
import threading
from collections.abc import Sequence
from dataclasses import dataclass
from decimal import Decimal

import simulated_table as sim
from session.stop import RunLimits, Stop, failed_conditions, next_stake
from session.summary import odd_cent_dozen_bets

from .settings import Settings

CURRENCY, VERSION, PLAYER = "USD", "backtest", "player@example.com"
UNFINISHED = "unfinished"
# How a session ended, by the money the table's ledger moved: Won only where the table's net reached the goal,
# Tied only at exactly nothing won or lost; otherwise by what stopped the run. Short of Goal: the run stopped
# at its goal by its own count, which the table's ledger never reached.
WON, LOST, TABLE_LIMIT, TIED, SHORT_OF_GOAL = "Won", "Lost", "Table Limit", "Tied", "Short of Goal"
OUTCOMES = (WON, LOST, TABLE_LIMIT, TIED, SHORT_OF_GOAL, UNFINISHED)
STOPPED_SHORT_OF_IT = {Stop.LOSS_LIMIT: LOST, Stop.TABLE_LIMIT: TABLE_LIMIT, Stop.GOAL: SHORT_OF_GOAL}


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


@dataclass(slots=True)
class SessionRecord:
    """What one session leaves for the report. Money is in the run's currency, to the cent; the
    figures of an unfinished session (a recording that ran out) cover the spins it played.

    Tens of thousands are made by the workers and sent to the command: a record is not frozen, which
    would make each field's assignment a call (in its making, and again when it is unpickled)."""

    combination: int
    session: int
    seed: int | None  # the table's seed, or None for a session replayed from a recording
    first_result: int | None  # the recording's result (from 1) on which a replayed session began
    outcome: str  # one of OUTCOMES, by the table's ledger
    run_outcome: str  # as the run itself reported it (by its own count of its balance), or unfinished
    stopped_by: Stop | None  # the run's condition that stopped it; None for an unfinished session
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
    lowest_net: float  # the lowest balance by the table's ledger minus the initial balance (0 if never below)
    # Chips the table refused (over a stake limit), which the run counted as staked: how many on dozens and on
    # even-money chances, their value, and what the table would have paid back on them (the run counted it).
    refused_dozen_chips: int
    refused_even_chips: int
    refused_staked: float
    refused_returned: float
    # Where the ledger and the run disagree (0 where they agree): the dozen bets whose stake was an odd number
    # of cents, each of which may leave them a cent apart.
    odd_cent_bets: int
    path: tuple | None = None  # the balance at the start and after each spin with chips, when asked for

    @property
    def finished(self) -> bool:
        return self.outcome != UNFINISHED

    @property
    def turnover(self) -> float:
        return self.staked_even + self.staked_dozen

    @property
    def table_net(self) -> float:
        """The money the table's ledger moved: what it paid back minus what it took."""
        return round(self.net + self.ledger_apart, 2)


class SessionPlayer:
    """Plays sessions of one set of settings one after another on one table, reset between them: the
    table and its services are made once, and the table keeps only what the records need."""

    def __init__(self, settings: Settings, *, keep_spins: bool = False) -> None:
        self.settings = settings
        self.keep_spins = keep_spins
        self.table: sim.Table | None = None
        # The run's limits as it rounds them, and its goal exactly: what a session's end is judged by.
        self._limits = RunLimits.rounded(settings.balance, settings.goal, settings.loss_limit,
                                         settings.even_money_limit)
        self._goal = _exact(self._limits.goal)

    def play(self, *, combination: int = 0, session: int = 0, seed: int | None = None,
             results: Sequence[int] | None = None, shown: Sequence[int] | None = None,
             first_result: int | None = None, keep_path: bool = False) -> SessionRecord:
        """Plays one session on a table spinning a seeded wheel (`seed`) or the given `results` (with
        `shown` on its screen), and returns its record; `table` is the table it was played on."""
        import Quorvane  # once per process: the stand-in host modules beside this package are imported with it

        settings = self.settings
        with _one_session_at_a_time:
            if self.table is None:
                self.table = sim.Table(settings.casino, settings.table, CURRENCY, folder=None, seed=seed,
                                       results=results, shown=shown, chips=settings.chips, limits=settings.limits,
                                       keep_spins=self.keep_spins)
            else:
                self.table.reset(seed=seed, results=results, shown=shown)
            table = self.table
            for name, value in table.bindings().items():
                setattr(Quorvane, name, value)
            exhausted = False
            # The strategy's own console lines and the table's remarks are of no use over many sessions.
            with contextlib.redirect_stdout(_discarded):
                try:
                    Quorvane.Quorvane_Strategy(settings.casino, settings.table, CURRENCY, settings.base_unit,
                                               settings.balance, settings.goal, settings.loss_limit,
                                               settings.options, PLAYER, VERSION, False)
                except sim.WheelExhausted:
                    exhausted = True
        return _record(settings, table, combination, session, seed, first_result, exhausted, keep_path, self._limits,
                       self._goal)


def play_session(settings: Settings, *, combination: int = 0, session: int = 0, seed: int | None = None,
                 results: Sequence[int] | None = None, shown: Sequence[int] | None = None,
                 first_result: int | None = None, keep_path: bool = False) -> tuple[SessionRecord, sim.Table]:
    """Plays one session on a table of its own, which keeps every spin, and returns its record with the
    table it was played on (see `SessionPlayer.play`)."""
    player = SessionPlayer(settings, keep_spins=True)
    record = player.play(combination=combination, session=session, seed=seed, results=results, shown=shown,
                         first_result=first_result, keep_path=keep_path)
    return record, player.table


class _Discarded(io.TextIOBase):
    def write(self, text: str) -> int:
        return len(text)


_discarded = _Discarded()


def _record(settings: Settings, table: sim.Table, combination: int, session: int, seed: int | None,
            first_result: int | None, exhausted: bool, keep_path: bool, limits: RunLimits,
            goal: Decimal) -> SessionRecord:
    """The session's record from the table's tally of it, in exact amounts until they are reported."""
    tally = table.tally
    initial = _exact(settings.balance)
    if exhausted:
        # The run never reported: its result is the table's, over the spins decided.
        final = initial + sim.amount(tally.net_after_last_bet)
        outcome = run_outcome = UNFINISHED
        stopped, apart, odd, check = None, Decimal(0), 0, NOT_CHECKED
    else:
        record = table.saved_runs[-1]  # date, casino, strategy, base unit, initial balance, goal, balance, outcome, ...
        run_outcome, final = record[7], _exact(record[6])
        stopped = stopped_by(settings, limits, table.steps_asked, record[6])
        table_net = table.ledger.balance(settings.balance) - initial
        outcome = outcome_at_the_table(table_net, goal, stopped)
        apart = table_net - (final - initial)
        odd = odd_cent_dozen_bets(tally.dozen_stakes, settings.base_unit) if apart else 0
        check = _ledger_check(apart, odd)
    refused = refused_over_limits(table)
    return SessionRecord(
        combination=combination, session=session, seed=seed, first_result=first_result, outcome=outcome,
        run_outcome=run_outcome, stopped_by=stopped, net=float(final - initial), spins=table.spins_decided,
        bets=tally.bets,
        staked_even=_in_money(tally.staked_even), staked_dozen=_in_money(tally.staked_dozen),
        largest_stake=_in_money(tally.largest_stake),
        deepest_drawdown=_in_money(deepest_drawdown([0, *tally.net_after_bets])),
        table_seconds=table.clock.time() - table.window.first_opening,
        ledger=check, ledger_apart=float(apart),
        lowest_net=_in_money(min(0, min(tally.net_after_bets, default=0))),
        refused_dozen_chips=refused.dozen_chips, refused_even_chips=refused.even_chips,
        refused_staked=float(refused.staked), refused_returned=float(refused.returned), odd_cent_bets=odd,
        path=balance_path(tally, initial) if keep_path else None)


def stopped_by(settings: Settings, limits: RunLimits, steps_asked: tuple[int | None, int | None],
               balance: int | float) -> Stop:
    """The condition that stopped the run, tested as the run tests them on its final `balance` and the stake
    it had set for its next bet, which the last progression steps it asked tell."""
    stake = next_stake(steps_asked, settings.base_unit, sim.fibonacci)
    failed = failed_conditions(balance, stake, limits)
    if not failed:
        raise RuntimeError(f"the run ended with its balance at {balance!r} and its next stake at {stake!r}, which "
                           f"fail none of its conditions ({limits})")
    return failed[0]


def outcome_at_the_table(table_net: Decimal, goal: Decimal, stopped: Stop) -> str:
    """How the session ended by the table's ledger, given what stopped the run."""
    if table_net >= goal:
        return WON
    if not table_net:
        return TIED
    return STOPPED_SHORT_OF_IT[stopped]


def balance_path(tally: sim.Tally, initial: Decimal) -> tuple[float, ...]:
    """The balance by the table's ledger at the start and after every spin that had chips on it."""
    return (float(initial), *(float(initial + sim.amount(net)) for net in tally.net_after_bets))


def _exact(amount: int | float) -> Decimal:
    return Decimal(repr(amount)) if isinstance(amount, float) else Decimal(amount)


def _in_money(cents: int) -> float:
    return cents / 100


def _ledger_check(apart: Decimal, odd_cent_bets: int) -> LedgerCheck:
    if not apart:
        return AGREES
    return ODD_CENT_DOZEN if odd_cent_bets and abs(apart) <= odd_cent_bets * Decimal("0.01") else DISAGREES


@dataclass(frozen=True)
class Refused:
    """The chips a table refused (a stake limit would have been passed), which the run, unaware of it,
    counted as staked."""

    dozen_chips: int = 0
    even_chips: int = 0
    staked: Decimal = Decimal(0)
    returned: Decimal = Decimal(0)  # what the table would have paid back on them, as the run counted it


NOTHING_REFUSED = Refused()


def refused_over_limits(table: sim.Table) -> Refused:
    if not table.refused:
        return NOTHING_REFUSED
    dozen_chips, even_chips, staked, returned = 0, 0, Decimal(0), Decimal(0)
    for refusal in table.refused:
        if refusal.chip is None:  # an undo refused: no chip the run counted
            continue
        area = sim.AREAS[refusal.action]
        even_chips += area.even_money
        dozen_chips += not area.even_money
        staked += refusal.chip
        result = table.result_of(refusal.spin)
        if result is not None:
            if result in area.numbers:
                returned += refusal.chip * area.returns
            elif result == 0 and area.even_money and table.la_partage:
                returned += Decimal(repr(round(float(refusal.chip) * 0.5, 2)))
    return Refused(dozen_chips, even_chips, staked, returned)


def deepest_drawdown(path: Sequence[Decimal | int]) -> Decimal | int:
    """The largest fall of a balance below the highest balance before it (0 for a path that never falls)."""
    deepest, highest = 0, path[0]
    for balance in path:
        if balance > highest:
            highest = balance
        elif highest - balance > deepest:
            deepest = highest - balance
    return deepest
