"""The clocks a session runs on. A clock offers `time()` and `sleep(seconds)` like the standard
`time` module, so it can stand in for the plug-in's `time`, `now` (its reading, as the table reads
it at every service) and `advance_to(moment)`, with which the table waits for its betting window."""

import math
import time as real_time

from .money import PLAIN_NUMBERS

INFINITY = math.inf


class SimulatedClock:
    """Time that moves only when the session sleeps or waits for the table: a session of hundreds
    of spins takes seconds, while its durations and dates read as at a real table."""

    def __init__(self, start: float | None = None) -> None:
        # The reading: read it freely, move it only by sleep and advance_to.
        self.now = real_time.time() if start is None else float(start)

    def time(self) -> float:
        return self.now

    def sleep(self, seconds: float) -> None:
        # The strategy sleeps a few times a spin, always a plain int or float: those are checked in one step.
        if seconds.__class__ not in PLAIN_NUMBERS or not 0 <= seconds < INFINITY:
            _check_sleep_length(seconds)
        self.now += seconds

    def advance_to(self, moment: float) -> None:
        if moment > self.now:
            self.now = moment


def _check_sleep_length(seconds: object) -> None:
    if isinstance(seconds, bool) or not isinstance(seconds, (int, float)):
        raise TypeError(f"sleep length must be a number, not {type(seconds).__name__}")
    if not seconds >= 0 or math.isinf(seconds):
        raise ValueError(f"sleep length must be a non-negative finite number, not {seconds!r}")


class RealClock:
    """The wall clock: the table keeps its real pace and every wait takes its real time."""

    def time(self) -> float:
        return real_time.time()

    @property
    def now(self) -> float:
        return real_time.time()

    def sleep(self, seconds: float) -> None:
        real_time.sleep(seconds)

    def advance_to(self, moment: float) -> None:
        # A sleep may wake a little early by the wall clock; the window must really have moved on.
        while (rest := moment - real_time.time()) > 0:
            real_time.sleep(rest)
