"""Spreads the sessions of a backtest over an executor and gathers their records.

Sessions are independent, so they map onto any `concurrent.futures` executor: worker processes
on this machine (`ProcessPoolExecutor`), or a Dask distributed cluster through its client's
executor. Work goes out in batches of hundreds of sessions, and small records come back; which
worker plays which batch changes nothing, since a session depends on its settings and its
table's seed alone. A recording is the exception: its sessions play one after another over the
same history, so each combination replays it as one task.
"""

import concurrent.futures
import contextlib
import gc
import math
import multiprocessing
import signal
from collections.abc import Callable, Iterator, Sequence
from dataclasses import dataclass

from .recording import SCREEN, Recording
from .seeds import table_seed
from .session import SessionPlayer, SessionRecord
from .settings import Settings

PATHS_KEPT = 50  # the balance paths each combination brings back, for the chart
LARGEST_BATCH = 250


@dataclass(frozen=True)
class Plan:
    """What a backtest plays: `sessions` sessions of every combination, on seeded tables or over
    a recording."""

    combinations: Sequence[Settings]
    sessions: int
    seed: int
    recording: Recording | None = None

    @property
    def work(self) -> tuple[int, str]:
        """How much there is to play, and in what: sessions, or combinations over a recording."""
        if self.recording is not None:
            return len(self.combinations), "combination"
        return len(self.combinations) * self.sessions, "session"


def play_seeded_batch(combination: int, settings: Settings, seed: int, first: int, stop: int) -> list[SessionRecord]:
    """Sessions first..stop-1 of a combination, each on a table seeded from the run's seed and its number."""
    player = SessionPlayer(settings)
    return [player.play(combination=combination, session=session, seed=table_seed(seed, session),
                        keep_path=session < PATHS_KEPT)
            for session in range(first, stop)]


def play_recording(combination: int, settings: Settings, recording: Recording, sessions: int) -> list[SessionRecord]:
    """Up to `sessions` sessions one after another over the recorded results, after the results that
    fill the table's screen; a session that runs out of results ends unfinished, and is the last."""
    records: list[SessionRecord] = []
    player = SessionPlayer(settings)
    position = SCREEN
    while len(records) < sessions and position < len(recording.results):
        record = player.play(combination=combination, session=len(records), results=recording.results[position:],
                             shown=recording.screen_before(position), first_result=position + 1,
                             keep_path=len(records) < PATHS_KEPT)
        records.append(record)
        if not record.finished:
            break
        position += record.spins
    return records


def batch_size(sessions: int, workers: int) -> int:
    """Hundreds of sessions a task, but at least four tasks a worker, so the load stays even."""
    return max(1, min(LARGEST_BATCH, math.ceil(sessions / (4 * workers))))


def worker_started() -> None:
    """In each worker process: Ctrl-C is the command's to handle (it lets running batches finish), and
    before the first task the plug-in is imported and one session played, which warms every cache on
    the way; what the worker holds from then on lives as long as it does, so the garbage collector's
    rounds leave it aside."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    SessionPlayer(Settings()).play(seed=0)
    gc.freeze()


@contextlib.contextmanager
def executor(workers: int, scheduler: str | None) -> Iterator[tuple[concurrent.futures.Executor, int]]:
    """The executor to play on and the number of sessions it plays at once."""
    if scheduler is None:
        # Fresh interpreters (spawn), as on every platform: nothing of this process is copied into a worker.
        with concurrent.futures.ProcessPoolExecutor(workers, mp_context=multiprocessing.get_context("spawn"),
                                                    initializer=worker_started) as pool:
            yield pool, workers
        return
    from distributed import Client

    with Client(scheduler) as client:
        yield client.get_executor(), max(1, sum(client.nthreads().values()))


@dataclass
class Gathered:
    records: list[SessionRecord]
    interrupted: bool


def gather(plan: Plan, pool: concurrent.futures.Executor, workers: int,
           on_progress: Callable[[int], object] = lambda done: None) -> Gathered:
    """Plays the plan on `pool`, calling `on_progress` with the work (in the plan's unit) of each
    finished task. Ctrl-C cancels the tasks not yet started and keeps the records of every task that finishes."""
    futures = submit(plan, pool, workers)
    interrupted = False
    try:
        for future in concurrent.futures.as_completed(futures):
            on_progress(1 if plan.recording is not None else len(future.result()))
    except KeyboardInterrupt:
        interrupted = True
        previous = signal.signal(signal.SIGINT, signal.SIG_IGN)  # a second Ctrl-C must not cut the wait short
        try:
            for future in futures:
                future.cancel()
            concurrent.futures.wait(futures)
        finally:
            signal.signal(signal.SIGINT, previous)
    records = [record for future in futures if not future.cancelled() for record in future.result()]
    records.sort(key=lambda record: (record.combination, record.session))
    return Gathered(records, interrupted)


def submit(plan: Plan, pool: concurrent.futures.Executor, workers: int) -> list[concurrent.futures.Future]:
    if plan.recording is not None:
        return [pool.submit(play_recording, number, settings, plan.recording, plan.sessions)
                for number, settings in enumerate(plan.combinations)]
    size = batch_size(plan.sessions, workers)
    return [pool.submit(play_seeded_batch, number, settings, plan.seed, first, min(first + size, plan.sessions))
            for number, settings in enumerate(plan.combinations)
            for first in range(0, plan.sessions, size)]
