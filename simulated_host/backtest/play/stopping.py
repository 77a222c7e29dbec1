"""How the sessions of a backtest stop when the run is interrupted, on the workers' side.

When the command is interrupted (Ctrl-C, SIGTERM, SIGHUP) it tells its workers to stop; a task
then drops the session it is playing and returns the sessions it finished, so play ends within
moments, however long a session or a task is, and nothing finished is lost.

- A worker process of this machine is told by a flag it shares with the command (`ProcessStop`),
  which a thread of the worker watches: it interrupts the session in play at once. A terminal's
  Ctrl-C, which reaches every process in the foreground, stops a worker alike, at any moment of its
  life: a worker starts with those signals held (`signals_held`), until it takes them as a stop. A
  worker whose command is gone (killed outright, with no chance to tell anyone) ends itself:
  nothing goes on playing for no one.
- A worker of a Dask cluster is told by an event of the cluster's scheduler, which a task asks
  about between sessions (at most every CLUSTER_CHECK_SECONDS).
"""

import _thread
import contextlib
import multiprocessing.context
import os
import signal
import threading
import time
import uuid
from collections.abc import Callable, Iterator
from typing import TypeVar

CLUSTER_CHECK_SECONDS = 0.5
WATCH_SECONDS = 0.05  # how often a worker process of this machine looks for a stop, and for its command
# The signals that stop a worker, those of them the platform has.
STOPPING_SIGNALS = tuple(getattr(signal, name) for name in ("SIGINT", "SIGTERM", "SIGHUP") if hasattr(signal, name))
# What the watch thread stops the main thread with: a signal of the worker's own, which it handles whatever
# the command was started with ignored.
TOLD_TO_STOP = getattr(signal, "SIGUSR1", signal.SIGINT)

Played = TypeVar("Played")

# In a worker process of this machine (the main thread plays, the watch thread only tells it to stop).
_stopped = False
_playing = False


@contextlib.contextmanager
def signals_held() -> Iterator[None]:
    """While it holds, the stopping signals wait for the calling thread, and a process it starts starts with
    them held: one that reaches its process group while the worker imports what it plays stops the worker
    once it watches for a stop (`watch_for_stop`), instead of killing it halfway, which would break the pool
    of its fellows and the command's wait for them."""
    if not hasattr(signal, "pthread_sigmask"):
        yield
        return
    held = signal.pthread_sigmask(signal.SIG_BLOCK, STOPPING_SIGNALS)
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, held)


class ProcessStop:
    """Whether the command told its worker processes of this machine to stop: a byte of memory it shares
    with them, which it sets and each worker reads every WATCH_SECONDS. Plain memory, with no lock: a
    worker killed at any moment leaves nothing locked or waited for. (A worker killed while it waits on a
    multiprocessing.Event is still counted among its waiters, and the next set() waits for it for ever.)"""

    def __init__(self, context: multiprocessing.context.BaseContext) -> None:
        self._flag = context.RawValue("b", 0)

    def set(self) -> None:
        self._flag.value = 1

    def is_set(self) -> bool:
        return bool(self._flag.value)


def watch_for_stop(stop: ProcessStop) -> None:
    """In each worker process of this machine, before its first task: a stopping signal that came while the
    worker started stops it now. A signal the command was started with ignored (SIGHUP under nohup) stays
    ignored here too."""
    for signum in STOPPING_SIGNALS:
        if signal.getsignal(signum) is not signal.SIG_IGN:
            signal.signal(signum, _stop_playing)
    signal.signal(TOLD_TO_STOP, _stop_playing)
    if hasattr(signal, "pthread_sigmask"):
        signal.pthread_sigmask(signal.SIG_UNBLOCK, STOPPING_SIGNALS)
    threading.Thread(target=_watch, args=(stop, os.getppid()), name="stop watch", daemon=True).start()


def ended_with_the_command() -> None:
    """In a helper process of this machine that plays nothing (a chart drawer), before its first task: the
    stopping signals are the command's to handle (the helper finishes what it does, a file is never left
    half-written), and the helper ends when the command is gone."""
    for signum in STOPPING_SIGNALS:
        signal.signal(signum, signal.SIG_IGN)
    if hasattr(signal, "pthread_sigmask"):
        signal.pthread_sigmask(signal.SIG_UNBLOCK, STOPPING_SIGNALS)
    threading.Thread(target=_watch, args=(None, os.getppid()), name="command watch", daemon=True).start()


def _watch(stop: ProcessStop | None, command: int) -> None:
    """Tells the main thread to stop when the command does, and ends the worker when the command is gone,
    before or after a stop: an idle worker waits for its next task forever otherwise."""
    told = False
    while os.getppid() == command:
        if not told and stop is not None and stop.is_set():
            _tell_main_thread_to_stop()
            told = True
        time.sleep(WATCH_SECONDS)
    os._exit(1)


def _tell_main_thread_to_stop() -> None:
    # The signal itself, to the main thread: a wait of the session in play is cut short too.
    if hasattr(signal, "pthread_kill"):
        signal.pthread_kill(threading.main_thread().ident, TOLD_TO_STOP)
    else:
        _thread.interrupt_main(TOLD_TO_STOP)


def _stop_playing(signum: int, frame: object) -> None:
    global _stopped
    if _stopped:
        return  # the first stop ends the session in play; later ones have nothing left to stop
    _stopped = True
    if _playing:
        raise KeyboardInterrupt


def stopped() -> bool:
    """Whether this worker process was told to stop."""
    return _stopped


def until_stopped(sessions: Iterator[Played], stopping: Callable[[], bool]) -> list[Played]:
    """The records of `sessions`, played one by one until they end or the run stops; the session in
    play when it stops is dropped."""
    finished = []

    def play() -> None:
        while not stopping():
            record = next(sessions, None)
            if record is None:
                break
            finished.append(record)

    _cut_short_by_a_stop(play)
    return finished


def unless_stopped(work: Callable[[], object]) -> None:
    """`work()` unless the worker was told to stop, cut short by a stop as a session is (a worker's preparation
    for its first task, say)."""
    if not _stopped:
        _cut_short_by_a_stop(work)


def _cut_short_by_a_stop(work: Callable[[], object]) -> None:
    global _playing
    # A stop raises KeyboardInterrupt only while _playing is set, and only once in a worker's life: it
    # lands in this block, wherever it comes, and _playing is cleared whichever way the block ends.
    try:
        _playing = True
        work()
        _playing = False
    except BaseException as error:
        _playing = False
        if not (isinstance(error, KeyboardInterrupt) and _stopped):  # not a stop: this process's own Ctrl-C
            raise


class ClusterStop:
    """Whether a run on a Dask cluster is stopping: an event on the cluster's scheduler, asked about at most
    every CLUSTER_CHECK_SECONDS by each task."""

    def __init__(self, name: str | None = None) -> None:
        self.name = name or f"backtest-stop-{uuid.uuid4().hex}"
        self._asked_at = -float("inf")
        self._set = False

    def __getstate__(self) -> dict:
        return {"name": self.name}

    def __setstate__(self, state: dict) -> None:
        self.__init__(state["name"])

    def __call__(self) -> bool:
        if not self._set and time.monotonic() - self._asked_at >= CLUSTER_CHECK_SECONDS:
            from distributed import Event

            self._set = Event(self.name).is_set()
            self._asked_at = time.monotonic()
        return self._set


def never() -> bool:
    return False
