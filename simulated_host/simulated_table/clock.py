"""The clocks a session runs on. A clock offers `time()` and `sleep(seconds)` like the standard
`time` module, so it can stand in for the plug-in's `time`, and `advance_to(moment)`, with which
the table waits for its betting window."""

import math
import time as real_time


class SimulatedClock:
    """Time that moves only when the session sleeps or waits for the table: a session of hundreds
    of spins takes seconds, while its durations and dates read as at a real table."""

    def __init__(self, start: float | None = None) -> None:
        self._now = real_time.time() if start is None else float(start)

    def time(self) -> float:
        return self._now

    def sleep(self, seconds: float) -> None:
        if isinstance(seconds, bool) or not isinstance(seconds, (int, float)):
            raise TypeError(f"sleep length must be a number, not {type(seconds).__name__}")
        if not seconds >= 0 or math.isinf(seconds):
            raise ValueError(f"sleep length must be a non-negative finite number, not {seconds!r}")
        self._now += seconds

    def advance_to(self, moment: float) -> None:
        self._now = max(self._now, moment)


class RealClock:
    """The wall clock: the table keeps its real pace and every wait takes its real time."""

    def time(self) -> float:
        return real_time.time()

    def sleep(self, seconds: float) -> None:
        real_time.sleep(seconds)

    def advance_to(self, moment: float) -> None:
        # A sleep may wake a little early by the wall clock; the window must really have moved on.
        while (rest := moment - real_time.time()) > 0:
            real_time.sleep(rest)
