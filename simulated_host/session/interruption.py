"""Ctrl-C, a `kill` (SIGTERM) and a closed terminal (SIGHUP) as one interruption.

The tools a person runs end alike whichever of them comes: what was finished is kept and said, no
process is left behind, and the exit status is the signal's, as a shell reports it (128 + its
number). While `signals_as_ctrl_c()` holds, SIGTERM and SIGHUP raise KeyboardInterrupt in the main
thread as Ctrl-C does, and the first of them is remembered: `cause()` names it, `exit_status()`
gives its status. A signal the process was started with ignored (SIGHUP under nohup, Ctrl-C in a
background job) stays ignored.
"""

import contextlib
import signal
from collections.abc import Iterator

NAMES = {signal.SIGINT: "Ctrl-C", signal.SIGTERM: "SIGTERM", signal.SIGHUP: "SIGHUP"}

_first: int | None = None  # the signal of the first interruption since signals_as_ctrl_c() began
_deferring = False
_pending = False  # an interruption came while deferred


def _interrupt(signum: int, frame: object) -> None:
    global _first, _pending
    if _first is None:
        _first = signum
    if _deferring:
        _pending = True
        return
    raise KeyboardInterrupt


@contextlib.contextmanager
def signals_as_ctrl_c() -> Iterator[None]:
    """While it holds, Ctrl-C, SIGTERM and SIGHUP each raise KeyboardInterrupt in the main thread."""
    global _first, _pending
    _first, _pending = None, False
    previous = {signum: signal.signal(signum, _interrupt) for signum in NAMES
                if signal.getsignal(signum) is not signal.SIG_IGN}
    try:
        yield
    finally:
        for signum, handler in previous.items():
            signal.signal(signum, handler)


@contextlib.contextmanager
def deferred() -> Iterator[None]:
    """While it holds, an interruption waits: it is raised as the block ends, so that work which must end
    whole (the records of what was played) is done first. Outside `signals_as_ctrl_c()`, a plain Ctrl-C
    is not deferred."""
    global _deferring, _pending
    outer = _deferring
    _deferring = True
    try:
        yield
    finally:
        _deferring = outer
    if _pending and not outer:
        _pending = False
        raise KeyboardInterrupt


def cause() -> str:
    """What interrupted the run, for the messages: "Ctrl-C" unless SIGTERM or SIGHUP came first."""
    return NAMES[_first or signal.SIGINT]


def exit_status() -> int:
    """The exit status of a run that an interruption ended, as a shell reports a process the signal ended."""
    return 128 + (_first or signal.SIGINT)
