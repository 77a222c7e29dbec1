"""The figures of one combination, computed once from its sessions' records.

Money is what the table's ledger moved (`table_net`); the run's own count is the check of it
(`LedgerAccount`). Outcome shares are over every session, the money figures over the finished ones.
"""

import math
from collections import Counter
from collections.abc import Sequence
from dataclasses import dataclass, field

from session.sample_statistics import Interval, expected_return, mean, percentile, ratio, wilson
from session.stop import Stop

from ..play.session import OUTCOMES, UNFINISHED, LedgerCheck, SessionRecord
from ..play.settings import Settings
from .ledger_account import LedgerAccount
from .repeated_play import RepeatedPlay, repeated_play

SECONDS_AN_HOUR = 3600


@dataclass(frozen=True)
class Spread:
    """The mean with its interval, and where the sessions lie."""

    mean: Interval
    median: float
    p5: float
    p95: float
    largest: float
    smallest: float

    @classmethod
    def of(cls, values: Sequence[float]) -> "Spread":
        ordered = sorted(values)
        return cls(mean(values), *(percentile(ordered, percent, ordered=True) for percent in (50, 5, 95)),
                   ordered[-1] if ordered else math.nan, ordered[0] if ordered else math.nan)


@dataclass(frozen=True)
class Summary:
    """One combination over the sessions given: what happened, what it cost and how long it took."""

    combination: int
    settings: Settings
    sessions: int
    outcomes: dict[str, int]  # by the table's ledger
    shares: dict[str, Interval]
    stops: dict[Stop, int]  # the finished sessions each of the run's conditions stopped
    net: Spread  # by the table's ledger, a session
    net_per_hour: Interval  # Σ net / Σ time at the table, at the table's rhythm
    turnover: Spread
    return_per_unit: Interval
    expected_return: float  # what the wheel keeps of a unit staked, for this mix of bets
    wheel_per_session: Interval  # the wheel's edge on the turnover: the house edge in money, a session
    wheel_per_hour: Interval
    spins: Spread
    table_seconds: Spread
    largest_stake: Spread
    drawdown: Spread
    ledger: dict[str, int]
    account: LedgerAccount
    repeated: RepeatedPlay
    nets: dict[str, list[float]] = field(repr=False)  # outcome -> the net of each finished session that ended so
    paths: list[tuple[str, tuple]] = field(repr=False)  # (outcome, balances) of the sessions that kept theirs

    @property
    def finished(self) -> int:
        return self.sessions - self.outcomes["unfinished"]


def summarise(combination: int, settings: Settings, records: Sequence[SessionRecord]) -> Summary:
    counts = Counter(record.outcome for record in records)
    outcomes = {outcome: counts[outcome] for outcome in OUTCOMES}
    finished = [record for record in records if record.finished]
    verdicts = Counter(record.ledger for record in finished)
    nets = [record.table_net for record in finished]
    turnovers = [record.turnover for record in finished]
    hours = [record.table_seconds / SECONDS_AN_HOUR for record in finished]
    edge = expected_return(sum(record.staked_even for record in finished),
                           sum(record.staked_dozen for record in finished), settings.la_partage)
    net = Spread.of(nets)
    turnover = Spread.of(turnovers)
    return Summary(
        combination=combination, settings=settings, sessions=len(records), outcomes=outcomes,
        shares={outcome: wilson(count, len(records)) for outcome, count in outcomes.items()},
        stops={stop: sum(record.stopped_by is stop for record in finished) for stop in Stop},
        net=net,
        net_per_hour=ratio(nets, hours),
        turnover=turnover,
        return_per_unit=ratio(nets, turnovers),
        expected_return=edge,
        wheel_per_session=_times(turnover.mean, edge),
        wheel_per_hour=_times(ratio(turnovers, hours), edge),
        spins=Spread.of([record.spins for record in records]),
        table_seconds=Spread.of([record.table_seconds for record in records]),
        largest_stake=Spread.of([record.largest_stake for record in records]),
        drawdown=Spread.of([record.deepest_drawdown for record in records]),
        ledger={check: verdicts[check] for check in LedgerCheck if check is not LedgerCheck.NOT_CHECKED},
        account=LedgerAccount.of(finished),
        repeated=repeated_play(nets, [record.lowest_net for record in finished], net.mean,
                               _times(turnover.mean, edge).value, mean([record.table_seconds for record in finished])),
        nets={outcome: [record.table_net for record in finished if record.outcome == outcome]
              for outcome in OUTCOMES if outcome != UNFINISHED},
        paths=[(record.outcome, record.path) for record in records if record.path is not None])


def _times(interval: Interval, factor: float) -> Interval:
    low, high = sorted((interval.low * factor, interval.high * factor))
    return Interval(interval.value * factor, low, high)


def summarise_all(combinations: Sequence[Settings], records: Sequence[SessionRecord]) -> list[Summary]:
    """One summary per combination that played at least one session, in the order of the combinations."""
    by_combination: dict[int, list[SessionRecord]] = {}
    for record in records:
        by_combination.setdefault(record.combination, []).append(record)
    return [summarise(number, combinations[number], by_combination[number]) for number in sorted(by_combination)]
