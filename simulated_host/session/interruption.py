"""Ctrl-C, a `kill` (SIGTERM) and a closed terminal (SIGHUP) as one interruption.

The tools a person runs end alike whichever of them comes: what was finished is kept and said, no
process is left behind, and the exit status is the signal's, as a shell reports it (128 + its
number). While `signals_as_ctrl_c()` holds, each of the three interrupts the main thread as Ctrl-C
does, and the first is remembered: `cause()` names it, `exit_status()` gives its status. A signal
the process was started with ignored (SIGHUP under nohup, Ctrl-C in a background job) stays ignored.

An interruption raises KeyboardInterrupt once; those that follow wait (`pending`) until a block
that can be cut short asks for them (`raising()`) or a loop takes them (`take()`). Two signals in
quick succession so never raise in the middle of the cleanup of the first, and work that must end
whole (`deferred()`) is never cut short.

Before that, from a tool's first line (`ended_at_once()`), while it imports what it needs and reads its
command line, one of them ends it at once, in one line and with the same status: nothing is made yet
that would be kept.
"""

import contextlib
import enum
import signal
import sys
from collections.abc import Iterator

# Those the platform has (no SIGHUP on Windows).
NAMES = {getattr(signal, name): said for name, said in (("SIGINT", "Ctrl-C"), ("SIGTERM", "SIGTERM"),
                                                         ("SIGHUP", "SIGHUP")) if hasattr(signal, name)}


class _Mode(enum.Enum):
    RAISE = "an interruption raises KeyboardInterrupt"
    DEFER = "an interruption waits"


_mode = _Mode.RAISE
_first: int | None = None  # the signal of the first interruption since signals_as_ctrl_c() began
_pending = 0  # interruptions that came while they waited, not yet taken
_ended: int | None = None  # the signal that began to end the process in its first moments (ended_at_once)


def _interrupt(signum: int, frame: object) -> None:
    global _first, _mode, _pending
    if _first is None:
        _first = signum
    if _mode is _Mode.RAISE:
        _mode = _Mode.DEFER  # until a block asks again: nothing raises in the cleanup of this one
        raise KeyboardInterrupt
    _pending += 1


def ended_at_once(said: str) -> None:
    """Until `signals_as_ctrl_c()` takes over, Ctrl-C, SIGTERM and SIGHUP each end the process at once, with
    the line `said` (its {} the signal's name) on standard error and the signal's exit status; the first
    only, those after it wait for it. For a tool's first moments, before anything is worth keeping."""

    def end(signum: int, frame: object) -> None:
        global _ended
        if _ended is not None:
            return
        _ended = signum
        print(said.format(NAMES[signum]), file=sys.stderr, flush=True)
        raise SystemExit(128 + signum)  # unwinds what was begun, and ends quietly with this status

    for signum in NAMES:
        if signal.getsignal(signum) is not signal.SIG_IGN:
            signal.signal(signum, end)
    sys.unraisablehook = _unraisable


def _unraisable(unraisable) -> None:
    # A handler runs wherever the main thread is, in a weak reference's callback too, where what it raises is
    # only printed, with a traceback: the end it began is taken up instead, the next moment the tool looks.
    if not (_ended is not None and isinstance(unraisable.exc_value, SystemExit)):
        sys.__unraisablehook__(unraisable)


def _end_if_ended() -> None:
    if _ended is not None:
        raise SystemExit(128 + _ended)


@contextlib.contextmanager
def signals_as_ctrl_c() -> Iterator[None]:
    """While it holds, Ctrl-C, SIGTERM and SIGHUP each interrupt the main thread."""
    global _first, _mode, _pending
    _end_if_ended()
    _first, _mode, _pending = None, _Mode.RAISE, 0
    previous = {signum: signal.signal(signum, _interrupt) for signum in NAMES
                if signal.getsignal(signum) is not signal.SIG_IGN}
    try:
        yield
    finally:
        for signum, handler in previous.items():
            signal.signal(signum, handler)
        _mode, _pending = _Mode.RAISE, 0


@contextlib.contextmanager
def deferred() -> Iterator[None]:
    """While it holds, an interruption waits, for work that must end whole or a loop that takes them."""
    with _in(_Mode.DEFER):
        yield


@contextlib.contextmanager
def raising() -> Iterator[None]:
    """While it holds, an interruption raises KeyboardInterrupt: one that waited, at once, or the first to
    come. For work that an interruption cuts short."""
    if take():
        raise KeyboardInterrupt
    with _in(_Mode.RAISE):
        yield


def take() -> bool:
    """Whether an interruption came that no one has taken yet; it is taken."""
    global _pending
    if not _pending:
        return False
    _pending -= 1
    return True


@contextlib.contextmanager
def _in(mode: _Mode) -> Iterator[None]:
    global _mode
    outer, _mode = _mode, mode
    try:
        yield
    finally:
        _mode = outer


def came() -> bool:
    """Whether an interruption came since `signals_as_ctrl_c()` began."""
    return _first is not None


def cause() -> str:
    """What interrupted the run, for the messages: "Ctrl-C" unless SIGTERM or SIGHUP came first."""
    return NAMES[_first or signal.SIGINT]


def exit_status() -> int:
    """The exit status of a run that an interruption ended, as a shell reports a process the signal ended."""
    return 128 + (_first or signal.SIGINT)
