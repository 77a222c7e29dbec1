"""The figures of a sample of sessions, each with its 95% interval where it is an estimate.

Plain functions over plain numbers, so each can be checked on a small sample worked by hand.
"""

import functools
import math
import statistics
from collections.abc import Callable, Sequence
from dataclasses import dataclass

Z_95 = 1.959963984540054  # the standard normal quantile of a two-sided 95% interval
LEVEL = 0.05  # the chance of a false "differs" that a verdict allows, after any adjustment for several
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
    """The 95% Wilson score interval of a share observed over `trials` binomial draws. At a share
    of 0 or 1 the interval's bound there is exactly 0 or 1, not a rounding error away from it."""
    z2 = Z_95 * Z_95
    centre = (share + z2 / (2 * trials)) / (1 + z2 / trials)
    half = Z_95 / (1 + z2 / trials) * math.sqrt(share * (1 - share) / trials + z2 / (4 * trials * trials))
    low = 0.0 if share == 0 else max(0.0, centre - half)
    high = 1.0 if share == 1 else min(1.0, centre + half)
    return Interval(share, low, high)


def mean(values: Sequence[float]) -> Interval:
    """The mean with its 95% interval from the normal approximation (the samples here are in the
    hundreds or thousands); a single value has no interval to give (nan)."""
    if not values:
        return Interval(math.nan, math.nan, math.nan)
    centre = statistics.fmean(values)
    if len(values) == 1:
        return Interval(centre, math.nan, math.nan)
    # The squared deviations summed exactly (fsum), as statistics.stdev does by fractions, ten times faster.
    variance = math.fsum((value - centre) ** 2 for value in values) / (len(values) - 1)
    half = Z_95 * math.sqrt(variance) / math.sqrt(len(values))
    return Interval(centre, centre - half, centre + half)


def percentile(values: Sequence[float], percent: float, ordered: bool = False) -> float:
    """The `percent`-th percentile, interpolating linearly between the sorted values (the
    definition of `statistics.quantiles(method="inclusive")` and numpy's default). `ordered`:
    the values are sorted already."""
    if not values:
        return math.nan
    ordered = values if ordered else sorted(values)
    position = (len(ordered) - 1) * percent / 100
    below = math.floor(position)
    above = min(below + 1, len(ordered) - 1)
    return ordered[below] + (ordered[above] - ordered[below]) * (position - below)


def ratio(numerators: Sequence[float], denominators: Sequence[float], scale: float = 1) -> Interval:
    """Σ numerator / Σ denominator over sessions (times `scale`), with the 95% interval of that ratio
    of means: its standard error by the delta method, the spread from session to session of
    numerator - r × denominator, over the mean denominator."""
    total = math.fsum(denominators)
    if not numerators or total == 0:
        return Interval(math.nan, math.nan, math.nan)
    found = math.fsum(numerators) / total
    if len(numerators) == 1:
        return Interval(scale * found, math.nan, math.nan)
    residuals = [top - found * bottom for top, bottom in zip(numerators, denominators, strict=True)]
    count = len(numerators)
    error = math.sqrt(math.fsum(r * r for r in residuals) / (count * (count - 1))) / (total / count)
    return Interval(scale * found, scale * (found - Z_95 * error), scale * (found + Z_95 * error))


def two_sided_p(estimate: float, standard_error: float) -> float:
    """The chance, were the true value 0, of an estimate at least this far from 0 (normal approximation)."""
    if math.isnan(estimate) or math.isnan(standard_error):
        return math.nan
    if standard_error == 0:
        return 1.0 if estimate == 0 else 0.0
    return 2 * statistics.NormalDist().cdf(-abs(estimate) / standard_error)


def holm(p_values: Sequence[float]) -> list[float]:
    """Holm's step-down adjustment: each p-value such that rejecting where it is below 5% keeps the
    chance of any false rejection among all of them within 5%, however they depend on each other.
    A missing p-value (nan) stays missing and does not count among the comparisons."""
    order = sorted((p, index) for index, p in enumerate(p_values) if not math.isnan(p))
    adjusted = [math.nan] * len(p_values)
    running = 0.0
    for rank, (p, index) in enumerate(order):
        running = max(running, min(1.0, (len(order) - rank) * p))
        adjusted[index] = running
    return adjusted


def quantile_interval(values: Sequence[float], percent: float) -> Interval:
    """The `percent`-th percentile with a distribution-free 95% interval: the order statistics
    between which the true percentile lies with at least 95% confidence, from the binomial count
    of values below it. A bound the sample is too small to give is not known (nan)."""
    count = len(values)
    if count == 0:
        return Interval(math.nan, math.nan, math.nan)
    ordered = sorted(values)
    below = _binomial_cdf(count, percent / 100)  # below[k]: the chance that at most k values lie under it
    # The k-th smallest value (from 1) lies under the percentile when at least k values do.
    low_rank = max((k for k in range(1, count + 1) if below(k - 1) <= 0.025), default=None)
    high_rank = min((k for k in range(1, count + 1) if below(k - 1) >= 0.975), default=None)
    return Interval(percentile(ordered, percent, ordered=True), math.nan if low_rank is None else ordered[low_rank - 1],
                    math.nan if high_rank is None else ordered[high_rank - 1])


# Chances this far below the most likely count's (2**-80) add nothing a double can hold to a sum of them.
NEGLIGIBLE = 2.0 ** -80


@functools.lru_cache(maxsize=16)
def _binomial_cdf(trials: int, chance: float) -> Callable[[int], float]:
    """k -> P(X <= k), X binomial with 0 < chance < 1, by +, -, × and ÷ alone, in a fixed order: any
    machine with IEEE doubles finds the same bits, a browser's script too (report.html's plan works out
    its intervals so). Each count's chance is taken relative to the most likely count's, stepping
    outward by the ratio of neighbours, P(k + 1) / P(k) = (trials - k) / (k + 1) × chance / (1 - chance),
    until it is negligible; summed from the lowest count up, over their total. No chance underflows,
    however many the trials."""
    odds = chance / (1 - chance)
    mode = min(trials, math.floor((trials + 1) * chance))
    below, weight, k = [], 1.0, mode
    while k > 0:
        weight = weight * k / (trials - k + 1) / odds
        if weight < NEGLIGIBLE:
            break
        below.append(weight)
        k -= 1
    first = mode - len(below)
    weights = [*reversed(below), 1.0]
    weight, k = 1.0, mode
    while k < trials:
        weight = weight * (trials - k) / (k + 1) * odds
        if weight < NEGLIGIBLE:
            break
        weights.append(weight)
        k += 1
    last = first + len(weights) - 1
    total, cumulative = 0.0, []
    for weight in weights:
        total += weight
        cumulative.append(total)

    def at_most(k: int) -> float:
        return 0.0 if k < first else 1.0 if k >= last else cumulative[k - first] / total

    return at_most


def expected_return(staked_even: float, staked_dozen: float, la_partage: bool) -> float:
    """What the wheel gives back per unit staked, on average, for this mix of even-money and
    dozen stakes: −1/37 on every bet, but −1/74 on even-money chances at la partage tables."""
    even_money = LA_PARTAGE_EVEN_MONEY_RETURN if la_partage else SINGLE_ZERO_RETURN
    total = staked_even + staked_dozen
    return (staked_even * even_money + staked_dozen * SINGLE_ZERO_RETURN) / total if total else math.nan
