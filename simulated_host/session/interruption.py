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
"""

import contextlib
import enum
import signal
from collections.abc import Iterator

NAMES = {signal.SIGINT: "Ctrl-C", signal.SIGTERM: "SIGTERM", signal.SIGHUP: "SIGHUP"}


class _Mode(enum.Enum):
    RAISE = "an interruption raises KeyboardInterrupt"
    DEFER = "an interruption waits"


_mode = _Mode.RAISE
_first: int | None = None  # the signal of the first interruption since signals_as_ctrl_c() began
_pending = 0  # interruptions that came while they waited, not yet taken


def _interrupt(signum: int, frame: object) -> None:
    global _first, _mode, _pending
    if _first is None:
        _first = signum
    if _mode is _Mode.RAISE:
        _mode = _Mode.DEFER  # until a block asks again: nothing raises in the cleanup of this one
        raise KeyboardInterrupt
    _pending += 1


@contextlib.contextmanager
def signals_as_ctrl_c() -> Iterator[None]:
    """While it holds, Ctrl-C, SIGTERM and SIGHUP each interrupt the main thread."""
    global _first, _mode, _pending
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
