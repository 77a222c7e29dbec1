"""The table's rhythm: betting opens, closes `betting_time` seconds later, the ball spins for
`spin_time` seconds, and the moment its result is shown betting opens on the next spin."""

import math

# A live table's rhythm, in seconds: 35 seconds a spin.
BETTING_TIME = 15.0
SPIN_TIME = 20.0


class BettingWindow:
    def __init__(self, opening: float, betting_time: float, spin_time: float) -> None:
        for what, seconds in (("betting time", betting_time), ("spin time", spin_time)):
            if isinstance(seconds, bool) or not isinstance(seconds, (int, float)):
                raise TypeError(f"the {what} must be a number of seconds, not {type(seconds).__name__}")
            if not 0 < seconds < math.inf:
                raise ValueError(f"the {what} must be a positive number of seconds, not {seconds!r}")
        self.first_opening = opening
        self.betting_time = betting_time
        self.spin_time = spin_time
        self.period = betting_time + spin_time

    def opens(self, spin: int) -> float:
        """When betting opens on `spin`, counted from 0 for the session's first."""
        return self.first_opening + spin * self.period

    def closes(self, spin: int) -> float:
        return self.opens(spin) + self.betting_time

    def decides(self, spin: int) -> float:
        """When the result of `spin` is shown, which is when betting opens on the next."""
        return self.opens(spin + 1)

    def moments(self, spin: int) -> tuple[float, float]:
        """When betting closes on `spin` and when its result is shown, as `closes` and `decides` give them
        (worked out here in one step: the table asks once a spin)."""
        opens = self.first_opening + spin * self.period
        return opens + self.betting_time, self.first_opening + (spin + 1) * self.period
