"""What the plug-in's estimate costs, worked out before it starts: the simulated spins its plays take
on average, from the structure of the simplified game it plays.

`Quorvane_Percentage` plays 10000 times a game of red, then dozens 1 and 2, with a Fibonacci
progression, from the balance until the goal or the loss limit. A play is a run of cycles, each of
which starts on red at step 0 and ends with a win (a red at step 0, or a dozen after a red at a later
step) or with a stake the loss limit does not allow. Within a cycle the balance before the red bet of
step k is always the same (a red won and a dozen lost cost what a red lost does), so a cycle's chances
depend only on how far the balance is above the lower limit (which step's stake it cannot afford),
and every finished cycle gains. The expected spins of a play, E(T) for T still to win, solve

    E(T) = spins of a cycle + the sum over its winning ends of P(end) * E(T - its gain)

with E = 0 once the goal is reached. It is solved from the goal backwards on a grid of at most GRID
points: exact where the goal is at most GRID gains of the smallest kind away, and by interpolation
between grid points beyond (the tests hold it to the native plays). A play's spins grow with the goal
and loss limit over the base unit: a goal of a billion base units would take days.
"""

import bisect
import contextlib
import math
from collections.abc import Callable, Iterator
from dataclasses import dataclass
from fractions import Fraction

import simulated_table as sim

from .command_line import amount_text

PLAYS = 10000  # the simulated plays behind every estimate of Quorvane_Percentage
# The most simulated spins an estimate (or the base-unit search) may take in all, on average: some 200
# times what the demo's settings take, about a minute of plays at SPINS_A_SECOND.
MOST_SPINS = 100_000_000
# From this many spins on, an estimate shows its progress as it runs.
PROGRESS_FROM = 10_000_000
GRID = 2000

RED, NOT_RED = Fraction(18, 37), Fraction(19, 37)
IN_TWO_DOZENS, NOT_IN_TWO_DOZENS = Fraction(24, 37), Fraction(13, 37)


def _cents(value: float) -> int:
    return round(round(value, 2) * 100)


@dataclass(frozen=True)
class Step:
    """One step of a cycle, in cents from the balance the cycle started with: the least distance above the
    lower limit that affords its red stake and, after a red, its dozens stake; what a win on it gains."""

    red_needs: int
    dozens_needs: int
    gain: int


def cycle_steps(base_unit: int | float, deepest: int) -> list[Step]:
    """The steps of a cycle, as the plays round their stakes, until one needs more than `deepest` cents."""
    steps: list[Step] = []
    offset = 0  # the balance before the red bet of the step, from the cycle's start
    while not steps or steps[-1].red_needs <= deepest:
        multiplier = sim.fibonacci(len(steps))
        red = _cents(base_unit * multiplier)
        after_red = offset - red
        if not steps:  # a red at step 0 pays back twice the base unit itself
            steps.append(Step(red - offset, 0, after_red + _cents(2 * base_unit)))
            offset = after_red
            continue
        dozens = 2 * base_unit * multiplier  # compared unrounded, charged rounded
        after_a_red = after_red + _cents(dozens)
        after_dozens = after_a_red - _cents(dozens)
        steps.append(Step(red - offset, math.ceil(dozens * 100 - after_a_red - 1e-6),
                          after_dozens + _cents(3 * base_unit * multiplier)))
        offset = after_dozens
    return steps


@dataclass(frozen=True)
class Cycle:
    """A cycle's chances at one distance above the lower limit."""

    spins: float
    ends: list[tuple[float, int]]  # (probability, gain in cents) of each winning end


def cycle_at(steps: list[Step], distance: int) -> Cycle:
    reach, spins, ends = Fraction(1), Fraction(0), []
    for number, step in enumerate(steps):
        if distance < step.red_needs:
            break
        spins += reach
        if number == 0:
            ends.append((float(reach * RED), step.gain))
            reach *= NOT_RED
            continue
        if distance >= step.dozens_needs:
            spins += reach * RED
            ends.append((float(reach * RED * IN_TWO_DOZENS), step.gain))
            reach *= NOT_RED + RED * NOT_IN_TWO_DOZENS
        else:
            reach *= NOT_RED
    return Cycle(float(spins), ends)


def spins_a_play(base_unit: int | float, balance: int | float, goal: int | float, loss_limit: int | float,
                 grid: int = GRID) -> float:
    """The simulated spins one play of the estimate takes on average, for these money settings."""
    to_win, loss = _cents(goal), _cents(loss_limit)
    if to_win <= 0 or base_unit <= 0:
        return 0.0
    steps = cycle_steps(base_unit, loss + to_win)
    limits = sorted({need for step in steps for need in (step.red_needs, step.dozens_needs)})
    cycles: dict[int, Cycle] = {}

    def cycle(distance: int) -> Cycle:
        piece = bisect.bisect_right(limits, distance)
        if piece not in cycles:
            cycles[piece] = cycle_at(steps, distance)
        return cycles[piece]

    unit = math.gcd(*(step.gain for step in steps if step.gain > 0)) or 1
    span = math.ceil(to_win / unit)  # gains of the smallest kind still to win, from the start
    apart = max(1.0, span / grid)  # of those, between two points of the grid
    points = math.ceil(span / apart)
    expected = [cycle(loss + to_win).spins] + [0.0] * points  # point 0: a hair short of the goal
    for point in range(1, points + 1):
        left = min(point * apart, span)
        here = cycle(loss + to_win - round(left * unit))
        known, itself = here.spins, 0.0  # of E at this point: what is known, and the share of E itself
        for probability, gain in here.ends:
            after = left - gain / unit
            if after <= 0:
                continue  # the goal is reached
            below = math.floor(after / apart)
            part = after / apart - below
            for index, weight in ((below, 1 - part), (below + 1, part)):
                if index >= point:
                    itself += probability * weight
                elif weight:
                    known += probability * weight * expected[index]
        expected[point] = known / (1 - itself)
    return expected[points]


@dataclass(frozen=True)
class EstimateCost:
    spins: float  # of all the plays, on average
    plays: int
    what: str  # the estimate for these settings, or the search

    @property
    def within_reason(self) -> bool:
        return self.spins <= MOST_SPINS

    @property
    def long(self) -> bool:
        return self.spins >= PROGRESS_FROM

    def told(self) -> str:
        each = self.spins / self.plays if self.plays else 0.0
        return (f"{self.what} plays {self.plays} simulated plays of about {_count(each)} spins each on average: "
                f"{_count(self.spins)} spins in all (some {_duration(self.spins)} at {SPINS_A_SECOND:,} a second)")

    def refusal(self) -> str:
        return f"{self.told()}, more than the {MOST_SPINS:,} an estimate may take: not made"


def money_text(balance: int | float, goal: int | float, loss_limit: int | float) -> str:
    return f"balance {amount_text(balance)}, goal {amount_text(goal)}, loss limit {amount_text(loss_limit)}"


def estimate_cost(base_unit: int | float, balance: int | float, goal: int | float,
                  loss_limit: int | float) -> EstimateCost:
    return EstimateCost(PLAYS * spins_a_play(base_unit, balance, goal, loss_limit), PLAYS,
                        f"the estimate for base unit {amount_text(base_unit)}, {money_text(balance, goal, loss_limit)}")


def search_cost(chips: tuple, balance: int | float, goal: int | float, loss_limit: int | float) -> EstimateCost:
    """The cost of the base-unit search: an estimate for every chip it estimates (those at most the goal,
    the balance and the loss limit)."""
    estimated = [chip for chip in chips if chip <= goal and chip <= balance and chip <= loss_limit]
    spins = sum(PLAYS * spins_a_play(chip, balance, goal, loss_limit) for chip in estimated)
    return EstimateCost(spins, PLAYS * len(estimated), f"the search of {len(estimated)} chip(s) as base unit, "
                                                        f"{money_text(balance, goal, loss_limit)},")


# About the plays' rate on the stand-in host, whose fibonacci is Python's (1.6 to 1.8 million a second were
# measured), for a duration in round figures.
SPINS_A_SECOND = 1_500_000


def _duration(spins: float) -> str:
    seconds = spins / SPINS_A_SECOND
    for unit, length in (("days", 86_400), ("hours", 3600), ("minutes", 60)):
        if seconds >= 2 * length:
            return f"{seconds / length:,.0f} {unit}"
    return f"{seconds:.0f} seconds"


def _count(spins: float) -> str:
    return f"{spins:,.0f}" if spins < 1e15 else f"{spins:.1e}"


@contextlib.contextmanager
def counted_plays(quorvane, on_play: Callable[[int], object]) -> Iterator[None]:
    """Within it, every simulated play of an estimate is told to `on_play` (with 1) as it ends:
    `Quorvane_Percentage` looks `Quorvane_Simulator` up in its module at every play, so a stand-in that
    calls the native one and counts plays the very same plays, drawing the same numbers."""
    native = quorvane.Quorvane_Simulator

    def counted(*arguments):
        outcome = native(*arguments)
        on_play(1)
        return outcome

    quorvane.Quorvane_Simulator = counted
    try:
        yield
    finally:
        quorvane.Quorvane_Simulator = native
