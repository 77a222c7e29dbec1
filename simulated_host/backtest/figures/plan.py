"""The player's own plan: the bankroll they bring and the hours they mean to play in all, read off
the sessions played, with no model.

A setting's finished sessions, in the order of their numbers, are cut into consecutive plans: a
session is begun while the plan's time at the table is below its hours (and played to its end),
and the next plan begins with the next session; a last plan the sessions do not complete is left
out. The cut depends on the sessions' times alone, so the plans are independent, as the sessions
are. Along a plan the bankroll falls with each session's deepest point, not only with its end: the
plan runs out of it at the first session whose lowest balance takes the cumulative net to minus the
bankroll, and stops there, the whole bankroll lost.

Every figure is worked out from whole numbers (cents, hundredths of a second) by one fixed sequence
of double operations, so that report.html's script, which works out any plan the player types from
the same whole numbers, finds exactly the same figures.
"""

import math
from array import array
from collections.abc import Iterable, Sequence
from dataclasses import dataclass

from session.sample_statistics import Z_95, Interval, percentile, quantile_interval, wilson

from ..play.session import SessionRecord
from .repeated_play import FEWEST_BLOCKS

CENTS = 100
CENTISECONDS_AN_HOUR = 360_000
DEFAULT_HOURS = 10
# A year at the table, day and night: a longer plan is no player's.
MOST_HOURS = 8760


@dataclass(frozen=True)
class PlayerPlan:
    """What the player brings (money in the table's currency, a whole number of cents) and how long
    they mean to play in all."""

    bankroll: int | float
    hours: float

    @property
    def bankroll_cents(self) -> int:
        return round(self.bankroll * CENTS)


def default_plan(balances: Iterable[int | float]) -> PlayerPlan:
    """The plan a player who says nothing gets: the largest balance a setting begins a session with, so
    that every setting can begin one, over DEFAULT_HOURS hours."""
    return PlayerPlan(max(balances), float(DEFAULT_HOURS))


@dataclass(frozen=True)
class PlanSessions:
    """A setting's finished sessions in the order of their numbers, in whole units."""

    nets: array  # by the table's ledger, in cents
    lowest: array  # the lowest balance below the start, in cents (0 or less)
    times: array  # at the table, in hundredths of a second

    @classmethod
    def of(cls, records: Iterable[SessionRecord]) -> "PlanSessions":
        finished = sorted((record for record in records if record.finished), key=lambda record: record.session)
        return cls(array("q", [round(record.table_net * CENTS) for record in finished]),
                   array("q", [round(record.lowest_net * CENTS) for record in finished]),
                   array("q", [round(record.table_seconds * CENTS) for record in finished]))

    def __len__(self) -> int:
        return len(self.nets)


@dataclass(frozen=True)
class Held:
    """How many sessions a plan holds, over the plans; the percentiles are None with too few plans."""

    mean: float
    median: float | None
    p5: float | None
    p95: float | None


@dataclass(frozen=True)
class PlanFigures:
    """One setting's figures for one plan, over the plans its sessions make. Money is in the table's
    currency; the percentiles are None where the plans are too few for them (`too_few`)."""

    plan: PlayerPlan
    finished: int  # the sessions the plans are cut from
    plans: int
    held: Held
    net: Interval  # the expected net of a plan: the mean, with its normal interval
    median: Interval | None  # of the plan's net, each with its distribution-free interval
    p5: Interval | None
    p95: Interval | None
    ahead: Interval  # the share of plans that end above their start
    runs_out: Interval  # the share of plans that run out of the bankroll
    # Where the plans are too few: about how many sessions would give FEWEST_BLOCKS plans (None when no
    # plan can be cut however many sessions: these take no time at the table, or none finished).
    sessions_needed: int | None

    @property
    def too_few(self) -> bool:
        return self.plans < FEWEST_BLOCKS


def cut(times: Sequence[int], hours: float) -> list[tuple[int, int]]:
    """The plans of `hours` hours as (first, past the last) positions in the sessions."""
    limit = hours * CENTISECONDS_AN_HOUR
    plans, first, elapsed = [], 0, 0
    for index, time in enumerate(times):
        elapsed += time
        if elapsed >= limit:
            plans.append((first, index + 1))
            first, elapsed = index + 1, 0
    return plans


def played(sessions: PlanSessions, first: int, past: int, bankroll_cents: int) -> tuple[int, bool]:
    """A plan's net in cents and whether it ran out of the bankroll."""
    nets, lowest = sessions.nets, sessions.lowest
    total = 0
    for index in range(first, past):
        if total + lowest[index] <= -bankroll_cents:
            return -bankroll_cents, True
        total += nets[index]
    return total, False


def plan_figures(sessions: PlanSessions, plan: PlayerPlan) -> PlanFigures:
    bankroll = plan.bankroll_cents
    plans = cut(sessions.times, plan.hours)
    outcomes = [played(sessions, first, past, bankroll) for first, past in plans]
    nets = [net for net, _ in outcomes]
    count = len(plans)
    enough = count >= FEWEST_BLOCKS
    held = [past - first for first, past in plans]
    used = sum(held)

    def spread(values: list[int], percent: int) -> Interval | None:
        return _in_money(quantile_interval(values, percent)) if enough else None

    return PlanFigures(
        plan=plan, finished=len(sessions), plans=count,
        held=Held(used / count if count else math.nan,
                  *(percentile(sorted(held), percent, ordered=True) if enough else None for percent in (50, 5, 95))),
        net=_in_money(_mean(nets)),
        median=spread(nets, 50), p5=spread(nets, 5), p95=spread(nets, 95),
        ahead=wilson(sum(net > 0 for net in nets), count),
        runs_out=wilson(sum(ran_out for _, ran_out in outcomes), count),
        sessions_needed=None if enough else _sessions_needed(sessions, plan.hours, count, used))


def _mean(values: Sequence[int]) -> Interval:
    """The mean with its normal 95% interval, from sums of whole numbers held exactly and turned into
    doubles once: the same bits wherever it is worked out."""
    count = len(values)
    if count == 0:
        return Interval(math.nan, math.nan, math.nan)
    total = sum(values)
    centre = float(total) / count
    if count == 1:
        return Interval(centre, math.nan, math.nan)
    spread = count * sum(value * value for value in values) - total * total  # count² × the variance × (count-1)/count
    half = Z_95 * math.sqrt(float(spread) / (count - 1)) / count
    return Interval(centre, centre - half, centre + half)


def _in_money(interval: Interval) -> Interval:
    return Interval(interval.value / CENTS, interval.low / CENTS, interval.high / CENTS)


def _sessions_needed(sessions: PlanSessions, hours: float, plans: int, used: int) -> int | None:
    """About how many sessions FEWEST_BLOCKS plans take: as many times the sessions a plan held; with no
    plan cut, as many times the hours over a session's mean time (at least what a plan holds on average)."""
    if plans:
        return -(-FEWEST_BLOCKS * used // plans)
    spent = sum(sessions.times)
    if not spent:
        return None
    return math.ceil(FEWEST_BLOCKS * (hours * CENTISECONDS_AN_HOUR) * len(sessions) / spent)


def plan_sessions(combinations: Iterable[int], records: Iterable[SessionRecord]) -> dict[int, PlanSessions]:
    """The sessions each of the combinations gives its plans, by combination."""
    wanted = set(combinations)
    by_combination: dict[int, list[SessionRecord]] = {number: [] for number in wanted}
    for record in records:
        if record.combination in wanted:
            by_combination[record.combination].append(record)
    return {number: PlanSessions.of(found) for number, found in by_combination.items()}
