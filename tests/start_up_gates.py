"""A tool's start-up held at a chosen point, so that a test sends a signal there, on any machine: in the
command's imports, as a worker process starts (before it watches for a stop), or in a worker's
preparation for its first task. A process that reaches the gate leaves a cue (a file named by its
process id) and waits; the test then signals the tool's process group, and opens the gate if the
point is one where the signal is held.

A test starts the tool with `environment(...)`: a `sitecustomize` on the module path installs the gate
in every process started so, the worker processes included.
"""

import importlib.abc
import os
import sys
import time
from collections.abc import Callable
from pathlib import Path

POINT, FOLDER = "START_UP_GATE", "START_UP_GATE_FOLDER"
TESTS = Path(__file__).resolve().parent
SIMULATED_HOST = TESTS.parent / "simulated_host"
POLL_SECONDS = 0.02

IMPORTS = "imports"  # the command's, once its signals are taken, as it imports what it plays with
WORKER_START = "worker start"  # a worker process's, before anything of the backtest is imported
WARM_UP = "warm-up"  # a worker's preparation for its first task, which a stop cuts short
# The first worker to start goes on to its warm-up and waits there; the others wait at their start.
ONE_WARMED_UP = "one warmed up, the others starting"
POINTS = (IMPORTS, WORKER_START, WARM_UP, ONE_WARMED_UP)

IMPORTED_LAST = ("backtest.command", "simulated_table")  # the command's own modules, by tool


def environment(folder: Path, point: str, base: dict[str, str]) -> dict[str, str]:
    """`base` with start-up held at `point`; the start-up file and the cues go under `folder`."""
    start_up = folder / "start-up gate"
    start_up.mkdir(exist_ok=True)
    (start_up / "sitecustomize.py").write_text("import start_up_gates\nstart_up_gates.install()\n")
    path = os.pathsep.join([str(start_up), str(TESTS), str(SIMULATED_HOST), *filter(None, [base.get("PYTHONPATH")])])
    return {**base, "PYTHONPATH": path, POINT: point, FOLDER: str(folder / "cues")}


def cues(folder: Path) -> list[Path]:
    """The processes waiting at the gate (the cues of those that went through stay)."""
    found = folder / "cues"
    return sorted(found.glob("*.waiting")) if found.exists() else []


def open_gate(folder: Path) -> None:
    (folder / "cues" / "open").touch()


def install() -> None:
    point = os.environ.get(POINT)
    if point is None:
        return
    folder = Path(os.environ[FOLDER])
    folder.mkdir(exist_ok=True)
    worker = any("multiprocessing.spawn" in argument for argument in sys.orig_argv)
    if not worker:
        if point == IMPORTS and not any("resource_tracker" in argument for argument in sys.orig_argv):
            sys.meta_path.insert(0, _HeldImport(folder))
        return
    if point == WORKER_START or (point == ONE_WARMED_UP and not _first(folder)):
        _wait(folder)
    elif point in (WARM_UP, ONE_WARMED_UP):
        from backtest.play import runner

        runner.worker_ready = _held(runner.worker_ready, folder)


def _first(folder: Path) -> bool:
    try:
        (folder / "first").open("x").close()
    except FileExistsError:
        return False
    return True


def _wait(folder: Path) -> None:
    """Leaves the cue and waits until the gate is opened; a stop's signal, where one is taken, cuts it short."""
    cue = folder / f"{os.getpid()}.waiting"
    cue.touch()
    try:
        while not (folder / "open").exists():
            time.sleep(POLL_SECONDS)
    finally:
        cue.rename(cue.with_suffix(".through"))


def _held(ready: Callable[[], object], folder: Path) -> Callable[[], object]:
    def held_ready() -> object:
        _wait(folder)
        return ready()

    return held_ready


class _HeldImport(importlib.abc.MetaPathFinder):
    """Waits at the gate when the tool first imports the last of its own modules, then lets it be found."""

    def __init__(self, folder: Path) -> None:
        self.folder = folder

    def find_spec(self, name, path, target=None):
        if name in IMPORTED_LAST:
            sys.meta_path.remove(self)
            _wait(self.folder)
        return None
