"""The progress of a long backtest: a bar with the rate and the time left on a terminal (tqdm),
a line at every tenth of the work otherwise (a log, a pipe, CI). The work is counted in sessions,
or in combinations when a recording is replayed (how many sessions it holds is known only after)."""

import sys
import time
from typing import TextIO

from tqdm import tqdm


class Progress:
    def __init__(self, total: int, stream: TextIO | None = None, unit: str = "session") -> None:
        self.total = total
        self.unit = unit
        self.done = 0
        self.stream = sys.stderr if stream is None else stream
        self._started = time.perf_counter()
        self._tenths_shown = 0
        self._bar = (tqdm(total=total, unit=unit, file=self.stream, smoothing=0.1, dynamic_ncols=True)
                     if self.stream.isatty() else None)

    def __call__(self, done: int) -> None:
        self.done += done
        if self._bar is not None:
            self._bar.update(done)
            return
        tenths = 10 * self.done // self.total if self.total else 10
        if tenths > self._tenths_shown:
            self._tenths_shown = tenths
            seconds = time.perf_counter() - self._started
            rate = self.done / seconds if seconds else float("inf")
            left = (self.total - self.done) / rate if rate else float("nan")
            print(f"   {self.done} of {self.total} {self.unit}s ({100 * self.done // self.total}%), "
                  f"{rate:.0f} a second, about {left:.0f} s left", file=self.stream, flush=True)

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()

    def stopped(self, cause: str, sessions: int, workers_ended: bool = False, lost: str | None = None) -> None:
        """The last line when play was interrupted, or ended by workers `lost` (what happened): the work done by
        then, which the summary is made of, and whether workers had to be ended before they brought back what
        they had finished."""
        if self.unit == "session":
            said = f"{sessions} of {self.total} sessions finished"
        else:
            said = f"{sessions} sessions finished ({self.done} of {self.total} {self.unit}s replayed to the end)"
        if workers_ended:
            said += "; workers that did not stop were ended, and the sessions they had finished since are lost"
        print(f"   play stopped: {lost}: {said}" if lost else f"   play stopped ({cause}): {said}", file=self.stream,
              flush=True)
