"""The combinations side by side: duplicates merged, ranked, and told apart session by session.

Every combination plays the same tables (common random numbers), so two combinations are compared
on each session they both played: the mean of the paired differences has a far smaller interval
than the difference of two means would. Over a recording, sessions start wherever the previous
one of the same combination ended, so they do not pair: the difference of the means is taken, as
of independent samples.

The rows are ranked by one measure (net a session, net an hour or the share of won sessions), and
the verdicts follow it. The first row is chosen after looking at the figures (the best of k by
these very sessions), so whether it is told apart from another row is judged over every pair of
rows, k(k-1)/2 comparisons, with Holm's adjustment: the chance of any false "told apart" stays
within 5% whichever row came first. The return per unit staked of each row is set against the
wheel's figure alike, over k.
"""

from __future__ import annotations

import math
from collections.abc import Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING

from session.sample_statistics import LEVEL, Z_95, Interval, holm, two_sided_p

from ..play.session import WON, SessionRecord
from .summary import SECONDS_AN_HOUR, Summary, summarise

if TYPE_CHECKING:  # numpy is imported where the sessions are paired: the worker processes, which import the
    import numpy as np  # command's modules, never pair anything

RANKINGS = ("session", "hour", "won")
RANKED_BY = {"session": "net per session", "hour": "net per hour", "won": "share of won sessions"}


@dataclass(frozen=True)
class Row:
    """A row of the comparison: one combination, or several that played every session identically."""

    members: tuple[int, ...]  # the combinations it stands for, in the order given
    summary: Summary  # the first member, over all its sessions
    compared: Summary  # the first member, over the sessions every row finished

    @property
    def combination(self) -> int:
        return self.summary.combination


@dataclass(frozen=True)
class Difference:
    """A row's figure minus the first row's, with its 95% interval and the verdict adjusted for
    the number of comparisons."""

    value: Interval
    p_adjusted: float
    told_apart: bool


@dataclass(frozen=True)
class WheelCheck:
    """The row's return per unit staked against the wheel's figure."""

    outside: bool  # the wheel's figure lies outside the row's own 95% interval
    p_adjusted: float
    differs: bool  # after the adjustment for the k rows


@dataclass(frozen=True)
class Comparison:
    rows: list[Row]  # ranked, the first first
    rank_by: str
    paired: bool  # the sessions pair (tables seeded alike) or not (a recording)
    compared_sessions: int  # the sessions each row is compared over (the fewest, over a recording)
    finished_range: tuple[int, int]  # the fewest and most sessions a combination finished
    restricted: bool  # the rows finished different sessions: compared over those all finished
    per_session: dict[int, Difference]  # by combination, from the first row
    per_hour: dict[int, Difference]
    per_won: dict[int, Difference]  # the difference in the share of won sessions
    wheel: dict[int, WheelCheck]
    first_by: dict[str, int]  # the combination first by each ranking

    @property
    def pairs(self) -> int:
        return len(self.rows) * (len(self.rows) - 1) // 2

    @property
    def differences(self) -> dict[int, Difference]:
        """The differences from row 1 in the measure the rows are ranked by, which the verdicts follow."""
        return self.by_measure[self.rank_by]

    @property
    def by_measure(self) -> dict[str, dict[int, Difference]]:
        return {"session": self.per_session, "hour": self.per_hour, "won": self.per_won}

    @property
    def first(self) -> Row:
        return self.rows[0]


def compare(summaries: Sequence[Summary], records: Sequence[SessionRecord], rank_by: str,
            replayed: bool) -> Comparison:
    """The comparison of every combination summarised (at least one), ranked by `rank_by`."""
    by_combination = _finished_by_combination(records)
    groups = identical_groups([summary.combination for summary in summaries], by_combination)
    summary_of = {summary.combination: summary for summary in summaries}
    paired = not replayed
    counts = [len(by_combination[members[0]]) for members in groups]
    common = _common_sessions([by_combination[members[0]] for members in groups]) if paired else None
    restricted = paired and any(len(by_combination[members[0]]) != len(common) for members in groups)
    rows = [Row(members, summary_of[members[0]],
                _over(summary_of[members[0]], by_combination[members[0]], common) if restricted
                else summary_of[members[0]])
            for members in groups]
    first_by = {ranking: _ranked(rows, ranking)[0].combination for ranking in RANKINGS}
    rows = _ranked(rows, rank_by)
    if len(rows) < 2:
        per_session, per_hour, per_won = {}, {}, {}
    elif paired:
        nets, hours, won = _aligned(rows, by_combination, common)
        per_session = _paired(rows, [_mean_influence(row) for row in nets])
        per_hour = _paired(rows, [_ratio_influence(net, hour) for net, hour in zip(nets, hours)])
        per_won = _paired(rows, [_mean_influence(row) for row in won])
    else:
        per_session = _unpaired(rows, [row.compared.net.mean for row in rows])
        per_hour = _unpaired(rows, [row.compared.net_per_hour for row in rows])
        per_won = _unpaired(rows, [row.compared.shares[WON] for row in rows])
    return Comparison(rows, rank_by, paired, len(common) if paired else min(counts, default=0),
                      (min(counts, default=0), max(counts, default=0)), restricted, per_session, per_hour, per_won,
                      _wheel_checks(rows), first_by)


def identical_groups(combinations: Sequence[int], by_combination: dict[int, list[SessionRecord]]) -> list[tuple]:
    """The combinations grouped where they played every session both finished identically (and one
    finished every session of the other): found from the records alone, whatever made them alike."""
    if len(combinations) < 2:
        return [tuple(combinations)]
    groups: list[list[int]] = []
    played = {number: {record.session: _played(record) for record in by_combination[number]}
              for number in combinations}
    for number in combinations:
        mine = played[number]
        for group in groups:
            theirs = played[group[0]]
            if mine and theirs and _same_play(mine, theirs):
                group.append(number)
                if len(mine) > len(theirs):  # the one with the most sessions stands for the group
                    group.insert(0, group.pop())
                break
        else:
            groups.append([number])
    return [tuple(group) for group in groups]


def _same_play(mine: dict, theirs: dict) -> bool:
    smaller, larger = sorted((mine, theirs), key=len)
    return smaller.keys() <= larger.keys() and all(larger[session] == play for session, play in smaller.items())


def _played(record: SessionRecord) -> tuple:
    """Everything a session's record says of its play: all but the number of its combination."""
    return (record.seed, record.first_result, record.outcome, record.net, record.table_net, record.spins,
            record.bets, record.staked_even, record.staked_dozen, record.largest_stake, record.deepest_drawdown,
            record.lowest_net, record.table_seconds, record.ledger_apart, record.refused_staked)


def _finished_by_combination(records: Sequence[SessionRecord]) -> dict[int, list[SessionRecord]]:
    by_combination: dict[int, list[SessionRecord]] = {}
    for record in records:
        by_combination.setdefault(record.combination, [])
        if record.finished:
            by_combination[record.combination].append(record)
    return by_combination


def _common_sessions(finished: Sequence[list[SessionRecord]]) -> list[int]:
    sets = [{record.session for record in records} for records in finished]
    return sorted(set.intersection(*sets)) if sets else []


def _over(summary: Summary, finished: list[SessionRecord], sessions: list[int]) -> Summary:
    wanted = set(sessions)
    return summarise(summary.combination, summary.settings, [record for record in finished
                                                                if record.session in wanted])


def _ranked(rows: list[Row], rank_by: str) -> list[Row]:
    def figure(row: Row) -> float:
        compared = row.compared
        value = {"session": compared.net.mean.value, "hour": compared.net_per_hour.value,
                 "won": compared.shares[WON].value}[rank_by]
        return -math.inf if math.isnan(value) else value

    return sorted(rows, key=lambda row: (-figure(row), row.combination))


def _aligned(rows: list[Row], by_combination: dict[int, list[SessionRecord]],
             sessions: list[int]) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Each row's net, hours at the table and whether it won (1 or 0), session by session over the sessions
    compared."""
    import numpy as np

    position = {session: index for index, session in enumerate(sessions)}
    nets = np.zeros((len(rows), len(sessions)))
    hours = np.zeros((len(rows), len(sessions)))
    won = np.zeros((len(rows), len(sessions)))
    for index, row in enumerate(rows):
        for record in by_combination[row.combination]:
            if record.session in position:
                nets[index, position[record.session]] = record.table_net
                hours[index, position[record.session]] = record.table_seconds / SECONDS_AN_HOUR
                won[index, position[record.session]] = record.outcome == WON
    return nets, hours, won


def _mean_influence(nets: np.ndarray) -> tuple[float, np.ndarray]:
    """A mean and each session's part in it."""
    return float(nets.mean()) if nets.size else math.nan, nets


def _ratio_influence(nets: np.ndarray, hours: np.ndarray) -> tuple[float, np.ndarray]:
    """Σ net / Σ hours and each session's part in it, linearised (the delta method): the ratio's
    error is that of the mean of (net - ratio × hours) / mean hours."""
    if not nets.size or not hours.sum():
        return math.nan, nets * math.nan
    found = nets.sum() / hours.sum()
    return float(found), (nets - found * hours) / hours.mean()


def _paired(rows: list[Row], influences: list[tuple[float, np.ndarray]]) -> dict[int, Difference]:
    """Every row's figure minus the first's, its error from the session-by-session differences,
    the verdicts adjusted over every pair of rows."""
    pairs = [(a, b) for a in range(len(rows)) for b in range(a + 1, len(rows))]
    estimates = {}
    for a, b in pairs:
        (value_a, part_a), (value_b, part_b) = influences[a], influences[b]
        differences = part_b - part_a
        error = float(differences.std(ddof=1) / math.sqrt(differences.size)) if differences.size > 1 else math.nan
        estimates[a, b] = (value_b - value_a, error)
    return _differences(rows, pairs, estimates)


def _unpaired(rows: list[Row], intervals: list[Interval]) -> dict[int, Difference]:
    """Every row's figure minus the first's, as of independent samples (errors from their intervals)."""
    pairs = [(a, b) for a in range(len(rows)) for b in range(a + 1, len(rows))]
    errors = [(interval.high - interval.low) / (2 * Z_95) for interval in intervals]
    estimates = {(a, b): (intervals[b].value - intervals[a].value, math.hypot(errors[a], errors[b]))
                 for a, b in pairs}
    return _differences(rows, pairs, estimates)


def _differences(rows: list[Row], pairs: list[tuple[int, int]],
                 estimates: dict[tuple[int, int], tuple[float, float]]) -> dict[int, Difference]:
    adjusted = dict(zip(pairs, holm([two_sided_p(*estimates[pair]) for pair in pairs])))
    found = {}
    for b in range(1, len(rows)):
        value, error = estimates[0, b]
        p = adjusted[0, b]
        found[rows[b].combination] = Difference(Interval(value, value - Z_95 * error, value + Z_95 * error), p,
                                                not math.isnan(p) and p < LEVEL)
    return found


def _wheel_checks(rows: list[Row]) -> dict[int, WheelCheck]:
    estimates = []
    for row in rows:
        found = row.compared.return_per_unit
        error = (found.high - found.low) / (2 * Z_95)
        estimates.append((found.value - row.compared.expected_return, error))
    adjusted = holm([two_sided_p(*estimate) for estimate in estimates])
    checks = {}
    for row, p in zip(rows, adjusted):
        found = row.compared.return_per_unit
        outside = not math.isnan(found.low) and row.compared.expected_return not in found
        checks[row.combination] = WheelCheck(outside, p, not math.isnan(p) and p < LEVEL)
    return checks
