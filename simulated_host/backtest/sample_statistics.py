"""The figures of a sample of sessions, each with its 95% interval where it is an estimate.

Plain functions over plain numbers, so each can be checked on a small sample worked by hand.
"""

import math
import statistics
from collections.abc import Sequence
from dataclasses import dataclass

Z_95 = 1.959963984540054  # the standard normal quantile of a two-sided 95% interval
# What the wheel keeps of every unit staked: one number in 37 on a single-zero wheel; on even-money
# chances at la partage tables, half of that, since the zero gives back half the stake.
SINGLE_ZERO_RETURN = -1 / 37
LA_PARTAGE_EVEN_MONEY_RETURN = -1 / 74


@dataclass(frozen=True)
class Interval:
    """An estimate with its 95% interval."""

    value: float
    low: float
    high: float

    def __contains__(self, other: float) -> bool:
        return self.low <= other <= self.high

    def overlaps(self, other: "Interval") -> bool:
        return self.low <= other.high and other.low <= self.high


def wilson(successes: int, trials: int) -> Interval:
    """A share of `trials` with its 95% Wilson score interval (honest at shares near 0 or 1,
    where the normal approximation would leave 0..1)."""
    if trials == 0:
        return Interval(math.nan, 0.0, 1.0)
    return wilson_of_share(successes / trials, trials)


def wilson_of_share(share: float, trials: int) -> Interval:
    """The 95% Wilson score interval of a share observed over `trials` binomial draws."""
    z2 = Z_95 * Z_95
    centre = (share + z2 / (2 * trials)) / (1 + z2 / trials)
    half = Z_95 / (1 + z2 / trials) * math.sqrt(share * (1 - share) / trials + z2 / (4 * trials * trials))
    return Interval(share, max(0.0, centre - half), min(1.0, centre + half))


def mean(values: Sequence[float]) -> Interval:
    """The mean with its 95% interval from the normal approximation (the samples here are in the
    hundreds or thousands); a single value has no interval to give (nan)."""
    if not values:
        return Interval(math.nan, math.nan, math.nan)
    centre = statistics.fmean(values)
    if len(values) == 1:
        return Interval(centre, math.nan, math.nan)
    half = Z_95 * statistics.stdev(values, centre) / math.sqrt(len(values))
    return Interval(centre, centre - half, centre + half)


def percentile(values: Sequence[float], percent: float) -> float:
    """The `percent`-th percentile, interpolating linearly between the sorted values (the
    definition of `statistics.quantiles(method="inclusive")` and numpy's default)."""
    if not values:
        return math.nan
    ordered = sorted(values)
    position = (len(ordered) - 1) * percent / 100
    below = math.floor(position)
    above = min(below + 1, len(ordered) - 1)
    return ordered[below] + (ordered[above] - ordered[below]) * (position - below)


def return_per_unit_staked(nets: Sequence[float], staked: Sequence[float]) -> Interval:
    """Σ net / Σ staked over sessions, with the 95% interval of that ratio of means (its standard
    error by the delta method: the spread of net - r × staked from session to session)."""
    total = math.fsum(staked)
    if not nets or total == 0:
        return Interval(math.nan, math.nan, math.nan)
    ratio = math.fsum(nets) / total
    if len(nets) == 1:
        return Interval(ratio, math.nan, math.nan)
    residuals = [net - ratio * stake for net, stake in zip(nets, staked, strict=True)]
    count = len(nets)
    error = math.sqrt(math.fsum(r * r for r in residuals) / (count * (count - 1))) / (total / count)
    return Interval(ratio, ratio - Z_95 * error, ratio + Z_95 * error)


def expected_return(staked_even: float, staked_dozen: float, la_partage: bool) -> float:
    """What the wheel gives back per unit staked, on average, for this mix of even-money and
    dozen stakes: −1/37 on every bet, but −1/74 on even-money chances at la partage tables."""
    even_money = LA_PARTAGE_EVEN_MONEY_RETURN if la_partage else SINGLE_ZERO_RETURN
    total = staked_even + staked_dozen
    return (staked_even * even_money + staked_dozen * SINGLE_ZERO_RETURN) / total if total else math.nan
