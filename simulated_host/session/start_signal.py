"""What a wait costs: the table spins a start signal takes, on average, before the bet it holds back.

With a wait of n spins, the first even-money bet of every progression waits for a start signal
(before the session's first bet, and after each win at step 0 and each dozen bet):

- a plain option ('Zephrant Red', ...) waits for n results in a row on the opposite chance, a zero
  breaking the run (the number scan);
- 'Zephrant Any Even Bet' waits until one of the six even chances is missing from the last n results
  (the all-chances scan). A window of zeros only is doubled, and stays doubled.

The figure is the expected number of results a scan reads until its signal, starting from nothing
read, on a fair single-zero wheel: the table spins it watches. (Elsewhere than at Stake_us a later
scan's first reading is the result already on the screen, one spin fewer on average; a session's
first scan reads the run already shown, fewer still.) It is worked out exactly:

- the run of n: a chain over the run's length, whose answer is the sum of (37/18)^k for k = 1..n;
- the window of n: a Markov chain over what the window holds, solved by iteration (below), checked
  against the simulated table in the tests.
"""

import functools
import math
import sys
from collections import Counter
from collections.abc import Iterable, Sequence
from dataclasses import dataclass

import simulated_table as sim

from .options import ANY_EVEN_BET

# A start signal expected to take more table spins than this is beyond reason: at the table's rhythm it is
# about 40 days of play for every progression, and a backtest session would watch millions of spins.
BEYOND_REASON = 100_000
WHEEL = range(37)
# The even chances in pairs of opposites: each nonzero result hits one chance of each pair.
PAIRS = (("red", "black"), ("even", "odd"), ("1-18", "19-36"))
# A run of zeros this long or longer is left out where it would double the window: its chance, 37**-10 or
# less, changes no figure by a millionth of a spin.
NEGLIGIBLE_ZEROS = 10
# How the chain of the window is solved (see `_solved`): its slower parts shrink by about half an iteration, so
# it settles in dozens; this many would mean a fault.
MOST_ITERATIONS = 10_000
FRESH_STARTS = 3
ROUNDS_WITHOUT_GAIN = 10
ROUNDING = 1e-13  # what is left when only the rounding of doubles differs
GEOMETRIC = 1e-6  # how close to one shrinking vector the iterations' additions must be before they are summed


SECONDS_A_SPIN = sim.BETTING_TIME + sim.SPIN_TIME  # the table's rhythm


@dataclass(frozen=True)
class WaitCost:
    """The table spins one start signal takes on average; `at_least` when only a lower bound was worked
    out (a wait so long that the bound alone puts it beyond reason)."""

    even_bet: str
    wait: int
    spins: float
    at_least: bool = False

    @property
    def beyond_reason(self) -> bool:
        return self.spins > BEYOND_REASON

    @property
    def signal(self) -> str:
        if self.even_bet == ANY_EVEN_BET:
            return f"one of the six even chances missing from the last {self.wait} results"
        return f"{self.wait} results in a row on the opposite chance, a zero breaking the run"

    def figure(self) -> str:
        """The spins and the time they take at the table's rhythm, as a player reads them."""
        at_least = "at least " if self.at_least else ""
        return (f"{at_least}{_count(self.spins)} table spins on average (about {_duration(self.spins * SECONDS_A_SPIN)} "
                f"at the table's {SECONDS_A_SPIN:g} seconds a spin)")

    def told(self, even_bets: Sequence[str] = ()) -> str:
        """What the wait costs, for this option or the options named (whose signals cost alike)."""
        names = " or ".join(map(repr, even_bets or [self.even_bet]))
        return (f"--wait {self.wait} with {names}: its start signal ({self.signal}) takes {self.figure()}, before "
                "the first bet of every progression")

    def refusal(self) -> str:
        longest = longest_wait(self.even_bet)
        return (f"--wait {self.wait} with {self.even_bet!r}: its start signal ({self.signal}) would take "
                f"{self.figure()}, before every progression; a wait may cost at most {BEYOND_REASON:,} spins: the "
                f"longest with this option is --wait {longest.wait} ({_count(longest.spins)} spins)")


def _count(spins: float) -> str:
    if spins == math.inf:
        return f"more than {sys.float_info.max:.0e}"
    if spins < 10:
        return f"{spins:.1f}"
    return f"{spins:,.0f}" if spins < 1e9 else f"{spins:.2g}"


def _duration(seconds: float) -> str:
    """A time at the table in the largest unit that makes it a number a person reads at a glance."""
    for unit, length in (("years", 365.25 * 86400), ("days", 86400), ("hours", 3600), ("minutes", 60)):
        if seconds >= 2 * length:
            amount = seconds / length
            return f"{_count(amount) if amount >= 100 else f'{amount:.1f}'} {unit}"
    return f"{seconds:.0f} seconds"


def wait_cost(even_bet: str, wait: int) -> WaitCost:
    """What one start signal of this wait costs, for an option that scans for one."""
    if even_bet != ANY_EVEN_BET:
        return WaitCost(even_bet, wait, run_of(wait))
    bound = window_lower_bound(wait)
    if bound > BEYOND_REASON:
        return WaitCost(even_bet, wait, bound, at_least=True)
    return WaitCost(even_bet, wait, window_of(wait))


def told_costs(played: Iterable[tuple[str, int]]) -> list[str]:
    """A line for each wait played, (even-bet option, wait) pairs: the plain options, whose signals cost
    alike, share theirs."""
    alike: dict[tuple[bool, int], list[str]] = {}
    for even_bet, wait in played:
        if wait:
            options = alike.setdefault((even_bet == ANY_EVEN_BET, wait), [])
            if even_bet not in options:
                options.append(even_bet)
    return [wait_cost(options[0], wait).told(options) for (_, wait), options in alike.items()]


def longest_wait(even_bet: str) -> WaitCost:
    """The longest wait whose start signal is within reason for this option: found from below with the
    cheap lower bound, then from above with the exact costs."""
    wait = 1
    while _lower_bound(even_bet, wait + 1) <= BEYOND_REASON:
        wait += 1
    while wait_cost(even_bet, wait).beyond_reason:
        wait -= 1
    return wait_cost(even_bet, wait)


def _lower_bound(even_bet: str, wait: int) -> float:
    return window_lower_bound(wait) if even_bet == ANY_EVEN_BET else run_of(wait)


# --- the run of n: the number scan ---------------------------------------------------------------------

def run_of(wait: int) -> float:
    """Expected results read until `wait` in a row fall on one even chance (p = 18/37 each), a miss or a
    zero starting the run again: from a run of k, x(k) = 1 + p x(k+1) + (1-p) x(0) and x(wait) = 0, whose
    answer is x(0) = sum of (1/p)^k for k = 1..wait."""
    odds = len(WHEEL) / len(sim.AREAS["black"].numbers)  # 1/p: every even chance holds 18 numbers
    if wait * math.log(odds) > math.log(sys.float_info.max) - 1:
        return math.inf
    return math.fsum(odds ** k for k in range(1, wait + 1))


# --- the window of n: the all-chances scan -------------------------------------------------------------

def _sides(number: int) -> int | None:
    """Which chance of each pair a result hits, one bit a pair; None for the zero, which hits none."""
    sides = [next((side for side, name in enumerate(pair) if number in sim.AREAS[name].numbers), None)
             for pair in PAIRS]
    return None if None in sides else sum(side << bit for bit, side in enumerate(sides))


CLASSES = Counter(sides for number in WHEEL if (sides := _sides(number)) is not None)  # sides -> numbers
ZERO = 1 / len(WHEEL)
# Turning chances over in pairs (red for black with even for odd, say) where that leaves every class as
# likely as before changes no expectation: a state is kept only in the first of such twins.
TWINS = tuple(mask for mask in range(1 << len(PAIRS))
              if all(CLASSES[sides ^ mask] == count for sides, count in CLASSES.items()))


def _first_twin(sides: int) -> int:
    return min(sides ^ mask for mask in TWINS)


KINDS = sorted({_first_twin(sides) for sides in CLASSES})


def window_lower_bound(wait: int) -> float:
    """A lower bound of the expected results read until some chance misses `wait` results in a row,
    from a union bound: the first full window shows a signal with chance at most 6 q^n (q = 19/37,
    a chance missed), and each later result starts one with chance at most r = 6 (18/37) q^n (the chance
    that leaves the window was hit). So P(T > n + s) >= 1 - 6 q^n - s r, summed over s."""
    missed = 1 - len(sim.AREAS["red"].numbers) / len(WHEEL)
    first, later = 2 * len(PAIRS) * missed ** wait, 2 * len(PAIRS) * (1 - missed) * missed ** wait
    chance_left = max(0.0, 1 - first)
    steps = math.floor(chance_left / later)
    return wait + (steps + 1) * chance_left - later * steps * (steps + 1) / 2


@functools.lru_cache(maxsize=None)
def window_of(wait: int) -> float:
    """Expected results read until one of the six chances misses `wait` results in a row.

    Before the first nonzero result every chance misses alike and no signal can show; a window of zeros
    only is doubled meanwhile (`_widened`). After z0 zeros, the first nonzero result leaves, for each
    pair of chances, the one it did not hit missing z0 + 1 results, and from then on the window never
    widens again (a chance always misses more results than the trailing zeros). The rest is the chain
    of `_WindowChain`."""
    expected = 0.0
    zeros = 0
    while (chance := ZERO ** zeros * (1 - ZERO)) > 0 and (zeros < wait or zeros < NEGLIGIBLE_ZEROS):
        window = _widened(wait, zeros)
        read = zeros + 1
        if read < window:
            chain = _chain(window)
            read += sum(CLASSES[sides] / (len(WHEEL) - 1) * chain.expected(read, read, read, _first_twin(sides))
                        for sides in CLASSES)
        expected += chance * read
        zeros += 1
    return expected


def _widened(wait: int, zeros: int) -> int:
    """The window after `zeros` zeros read first: doubled each time it holds nothing but zeros."""
    window = wait
    while zeros >= window:
        window *= 2
    return window


@functools.lru_cache(maxsize=None)
def _chain(window: int) -> "_WindowChain":
    return _WindowChain(window)


class _WindowChain:
    """The all-chances scan seen after each nonzero result, for a window of `window` results.

    A state is, for each pair of chances, how many results the chance the latest nonzero result did not
    hit has missed (1 to window - 1: `window` is the signal), and which chances that result hit (up to
    twins). One step reads g zeros (chance (1/37)^g) and a nonzero result: a pair whose chance is hit
    again misses g + 1 more; a pair whose other chance is hit now misses g + 1, counted from the result
    before. The signal comes as soon as a count reaches the window, during the zeros or at the result.

    `values` solves x = reads + Q x: `reads` the results a step reads, Q (`chances` at `rows`, `columns`)
    the steps that do not end the wait."""

    def __init__(self, window: int) -> None:
        import numpy as np  # only a wait of 'Zephrant Any Even Bet' needs it

        self._span = span = window - 1
        ages = np.arange(1, window)
        grid = np.meshgrid(ages, ages, ages, np.arange(len(KINDS)), indexing="ij")
        missed, kind = np.stack([axis.ravel() for axis in grid[:3]]), grid[3].ravel()
        sides = np.array(KINDS)[kind]
        most = missed.max(axis=0)
        self.reads = ZERO ** (window - most) * (window - most)  # the zeros reach the window first
        rows, columns, chances = [], [], []
        for zeros in range(span):
            going_on = zeros < window - most
            self.reads = self.reads + np.where(going_on, ZERO ** zeros * (1 - ZERO) * (zeros + 1), 0.0)
            for hit, count in CLASSES.items():
                again = ((hit ^ sides)[None, :] >> np.arange(len(PAIRS))[:, None]) & 1 == 0
                after = np.where(again, missed + zeros + 1, zeros + 1)
                kept = np.flatnonzero(going_on & (after.max(axis=0) < window))
                rows.append(kept)
                columns.append(self._index(*(after[:, kept] - 1), KINDS.index(_first_twin(hit))))
                chances.append(np.full(kept.size, ZERO ** zeros * count / len(WHEEL)))
        self.rows, self.columns, self.chances = (np.concatenate(parts) for parts in (rows, columns, chances))
        self.values = _solved(self.reads, self.rows, self.columns, self.chances)

    def _index(self, first, second, third, kind):
        """A state's place: the three counts less one, then the kind, as the grid above lays them out."""
        return ((first * self._span + second) * self._span + third) * len(KINDS) + kind

    def expected(self, *state: int) -> float:
        """Expected further results read from a state: three counts of results missed and the kind."""
        *missed, kind = state
        return float(self.values[self._index(*(count - 1 for count in missed), KINDS.index(kind))])


def _solved(reads, rows, columns, chances):
    """x = reads + Q x, with Q given by its nonzero entries (rows, columns, chances). Iterating
    x <- reads + Q x adds, after a few dozen rounds, one vector shrinking by one factor (the chance of a
    step not ending the wait) at each round; its whole sum is then added at once. Starting again from
    there removes what that first estimate of the factor left, down to the rounding of doubles."""
    import numpy as np

    def added(x):
        return reads + np.bincount(rows, weights=chances * x[columns], minlength=reads.size) - x

    x = np.zeros(reads.size)
    for _ in range(FRESH_STARTS):
        x = _summed_to_the_end(x, added)
    return x


def _summed_to_the_end(x, added):
    """From x, the iterations until what they add is one vector shrinking geometrically (as far as
    rounding shows), with the rest of that geometric sum added; x itself when rounding is all that is
    left to add."""
    import numpy as np

    change = added(x)
    if np.abs(change).max() <= ROUNDING * np.abs(x).max():
        return x
    best, since_best, estimate = math.inf, 0, None
    for _ in range(MOST_ITERATIONS):
        x = x + change
        following = added(x)
        if not following.any():  # every state ends the wait within the steps made
            return x
        ratio = float(following @ change / (change @ change))
        purity = float(np.abs(following - ratio * change).max() / np.abs(following).max())
        if purity < best and 0 <= ratio < 1:
            best, since_best, estimate = purity, 0, x + following / (1 - ratio)
        else:
            since_best += 1
        if best < ROUNDING or since_best == ROUNDS_WITHOUT_GAIN:
            return estimate if best < GEOMETRIC else x + following
        change = following
    raise ArithmeticError(f"the chain of {x.size} states did not settle in {MOST_ITERATIONS} iterations")
