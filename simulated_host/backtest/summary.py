"""The figures of one combination, computed once from its sessions' records."""

from collections import Counter
from collections.abc import Sequence
from dataclasses import dataclass, field

from .sample_statistics import Interval, expected_return, mean, percentile, return_per_unit_staked, wilson
from .session import OUTCOMES, LedgerCheck, SessionRecord
from .settings import Settings


@dataclass(frozen=True)
class Spread:
    """The mean with its interval, and where the sessions lie."""

    mean: Interval
    median: float
    p5: float
    p95: float
    best: float
    worst: float

    @classmethod
    def of(cls, values: Sequence[float]) -> "Spread":
        return cls(mean(values), percentile(values, 50), percentile(values, 5), percentile(values, 95),
                   max(values, default=float("nan")), min(values, default=float("nan")))


@dataclass(frozen=True)
class Summary:
    """One combination: outcome shares over every session; the money figures over the finished ones."""

    combination: int
    settings: Settings
    sessions: int
    outcomes: dict[str, int]
    shares: dict[str, Interval]
    net: Spread
    turnover: Spread
    return_per_unit: Interval
    expected_return: float
    spins: Spread
    table_seconds: Spread
    largest_stake: Spread
    drawdown: Spread
    ledger: dict[str, int]
    paths: list[tuple] = field(repr=False)

    @property
    def finished(self) -> int:
        return self.sessions - self.outcomes["unfinished"]


def summarise(combination: int, settings: Settings, records: Sequence[SessionRecord]) -> Summary:
    counts = Counter(record.outcome for record in records)
    outcomes = {outcome: counts[outcome] for outcome in OUTCOMES}
    finished = [record for record in records if record.finished]
    verdicts = Counter(record.ledger for record in finished)
    return Summary(
        combination=combination, settings=settings, sessions=len(records), outcomes=outcomes,
        shares={outcome: wilson(count, len(records)) for outcome, count in outcomes.items()},
        net=Spread.of([record.net for record in finished]),
        turnover=Spread.of([record.turnover for record in finished]),
        return_per_unit=return_per_unit_staked([record.net for record in finished],
                                               [record.turnover for record in finished]),
        expected_return=expected_return(sum(record.staked_even for record in finished),
                                        sum(record.staked_dozen for record in finished), settings.la_partage),
        spins=Spread.of([record.spins for record in records]),
        table_seconds=Spread.of([record.table_seconds for record in records]),
        largest_stake=Spread.of([record.largest_stake for record in records]),
        drawdown=Spread.of([record.deepest_drawdown for record in records]),
        ledger={check: verdicts[check] for check in LedgerCheck if check is not LedgerCheck.NOT_CHECKED},
        paths=[record.path for record in records if record.path is not None])


def summarise_all(combinations: Sequence[Settings], records: Sequence[SessionRecord]) -> list[Summary]:
    """One summary per combination that played at least one session, the best mean net result first."""
    by_combination: dict[int, list[SessionRecord]] = {}
    for record in records:
        by_combination.setdefault(record.combination, []).append(record)
    summaries = [summarise(number, combinations[number], played) for number, played in by_combination.items()]
    return sorted(summaries, key=lambda summary: (-_or_lowest(summary.net.mean.value), summary.combination))


def _or_lowest(value: float) -> float:
    return float("-inf") if value != value else value  # a combination with no finished session comes last
