"""Sessions that stand in for the strategy's in the tests of the workers' stop: one ends at once, the
other only when its worker is told to stop, after leaving a cue that it began. A test so waits for
play to reach the long session, however fast or slow the machine, and finds it still playing.

They are played in worker processes, which import this module by its name (tests/ is on the module
path they start with)."""

import signal
from pathlib import Path


def played(cue: Path | None) -> str:
    """The record of a session that ends at once (`cue` None), or of one that leaves `cue` and plays
    until a stop interrupts it."""
    if cue is None:
        return "finished"
    cue.touch()
    while True:
        signal.pause()  # a stop's signal raises in here
