"""Play held at a chosen point, so that a test interrupts a backtest while it is surely still playing,
on any machine: each process plays its first HELD_AFTER tasks (batches of sessions), then holds the
next one at its start until the run stops, whereupon it brings back no session. Every task begun,
held or not, adds a line to `begun(folder)`.

A test starts the backtest (or a cluster's workers) with `environment(...)`: a `sitecustomize` on the
module path installs the hold in every process started so, the worker processes included. A process
that begins to hold leaves a cue (`holding(folder)` exists), which a test can wait for (`until`).
"""

import os
import time
from collections.abc import Callable, Iterator
from pathlib import Path

AFTER = "HELD_AFTER"
CUE = "HELD_CUE"
BEGUN = "HELD_BEGUN"
TESTS = Path(__file__).resolve().parent
SIMULATED_HOST = TESTS.parent / "simulated_host"
POLL_SECONDS = 0.05

_tasks = 0  # begun in this process


def environment(folder: Path, after: int, base: dict[str, str]) -> dict[str, str]:
    """`base` with play held after `after` tasks a process; the start-up file goes under `folder`."""
    start_up = folder / "held play"
    start_up.mkdir(exist_ok=True)
    (start_up / "sitecustomize.py").write_text("import held_play\nheld_play.install()\n")
    path = os.pathsep.join([str(start_up), str(TESTS), str(SIMULATED_HOST), *filter(None, [base.get("PYTHONPATH")])])
    return {**base, "PYTHONPATH": path, AFTER: str(after), CUE: str(holding(folder)), BEGUN: str(begun(folder))}


def holding(folder: Path) -> Path:
    """The cue that a process started with `environment(folder, ...)` holds its play."""
    return folder / "held play" / "holding"


def begun(folder: Path) -> Path:
    """The tasks begun by the processes started with `environment(folder, ...)`, a line each."""
    return folder / "held play" / "begun"


def until(condition: Callable[[], bool], seconds: float = 120) -> None:
    """Waits for `condition` (an event of another process), polling: a bound that only a stuck test meets."""
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, f"still waiting after {seconds} s"
        time.sleep(POLL_SECONDS)


def install() -> None:
    if AFTER not in os.environ:
        return
    from backtest.play import stopping

    played_until_stopped = stopping.until_stopped
    after = int(os.environ[AFTER])

    def until_stopped(sessions: Iterator, is_stopping: Callable[[], bool]) -> list:
        global _tasks
        _tasks += 1
        with open(os.environ[BEGUN], "a") as tasks_begun:  # appended whole, whichever process writes
            tasks_begun.write(f"{os.getpid()}\n")
        if _tasks <= after:
            return played_until_stopped(sessions, is_stopping)
        Path(os.environ[CUE]).touch()
        while not is_stopping():  # a stop's signal, or the cluster's event
            time.sleep(POLL_SECONDS)
        return []

    stopping.until_stopped = until_stopped
