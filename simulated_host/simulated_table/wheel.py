"""The single-zero wheel: its numbers, the betting areas the host clicks, and the wheels that spin it."""

import itertools
import random
from collections.abc import Iterable
from dataclasses import dataclass

RED = frozenset({1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36})
BLACK = frozenset(range(1, 37)) - RED


@dataclass(frozen=True)
class Area:
    """A betting area of the layout."""

    name: str
    numbers: frozenset[int]
    # What a winning chip brings back, its own value included: 2 at even money, 3 on a dozen.
    returns: int
    # The entry of the table's limits that caps the chips standing on this area.
    limit: str

    @property
    def even_money(self) -> bool:
        return self.returns == 2


def _even_money(name: str, numbers: Iterable[int]) -> Area:
    return Area(name, frozenset(numbers), 2, "even money")


def _dozen(dozen: int) -> Area:
    first = 12 * (dozen - 1) + 1
    return Area(f"dozen {dozen}", frozenset(range(first, first + 12)), 3, "dozen or column")


AREAS = {
    area.name: area
    for area in (
        _even_money("red", RED),
        _even_money("black", BLACK),
        _even_money("even", range(2, 37, 2)),
        _even_money("odd", range(1, 36, 2)),
        _even_money("1-18", range(1, 19)),
        _even_money("19-36", range(19, 37)),
        _dozen(1),
        _dozen(2),
        _dozen(3),
    )
}

# The areas that are dozens, by name.
DOZENS = frozenset(name for name, area in AREAS.items() if not area.even_money)


def dozen_of(result: int) -> int:
    """The dozen a result falls in, 1 to 3, or 0 for the zero."""
    return next((int(name[-1]) for name, area in AREAS.items() if area.returns == 3 and result in area.numbers), 0)


def check_result(value: object) -> int:
    """A result as the table shows it: an integer 0 to 36."""
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= 36:
        raise ValueError(f"a roulette result is an integer 0 to 36, not {value!r}")
    return value


# A block of the generator's 32-bit words, drawn in one call. The generator's randrange(37) takes
# one word a try, keeps its top six bits and tries again while they make more than 36: in a block
# drawn as one little-endian integer, word i is bytes 4i to 4i+3, so its top six bits are the top
# six of byte 4i+3, and a try fails when that byte is 37 * 4 or more.
WORDS_A_BLOCK = 128
_TOP_SIX_BITS = bytes(byte >> 2 for byte in range(256))
_FAILED_TRIES = bytes(range(37 * 4, 256))


class SeededWheel:
    """A fair wheel drawing from a generator of its own, so the interpreter's shared one is never
    touched. It lands where the generator's randrange(37) would, spin after spin, drawing its words
    a block at a time: a spin is then one step of an iterator, not a call into Python. The words
    drawn ahead are the wheel's own and no one else's."""

    def __init__(self, seed: object) -> None:
        bits = random.Random(seed).getrandbits
        blocks = map(bits, itertools.repeat(32 * WORDS_A_BLOCK))
        self.spin = itertools.chain.from_iterable(map(_results_in_block, blocks)).__next__


def _results_in_block(block: int) -> bytes:
    """The results a block of words gives, in order: one for each word whose try succeeds."""
    return block.to_bytes(4 * WORDS_A_BLOCK, "little")[3::4].translate(_TOP_SIX_BITS, _FAILED_TRIES)


class WheelExhausted(RuntimeError):
    """A scripted wheel was asked for a result after its last one."""


class ScriptedWheel:
    """A wheel that lands on the given results in order, for sessions whose every spin is chosen.

    Results given as a memoryview (a recording's, one byte a result) are read in place and each is
    checked as it is spun: a session over a long recording costs the spins it plays, not the
    recording's length. Any other results are copied and checked at once."""

    def __init__(self, results: Iterable[int]) -> None:
        self._in_place = isinstance(results, memoryview)
        self._results = results if self._in_place else [check_result(result) for result in results]
        self._spun = 0

    def spin(self) -> int:
        if self._spun == len(self._results):
            raise WheelExhausted(f"the scripted wheel has no result left after its {self._spun} spins")
        self._spun += 1
        result = self._results[self._spun - 1]
        return check_result(result) if self._in_place else result
