"""Spreads the sessions of a backtest over an executor and gathers their records.

Sessions are independent, so they map onto any `concurrent.futures` executor: worker processes
on this machine (`ProcessPoolExecutor`), or a Dask distributed cluster through its client's
executor. Work goes out in batches of hundreds of sessions, in rounds over the combinations, and
small records come back; which worker plays which batch changes nothing, since a session depends
on its settings and its table's seed alone. A recording is the exception: its sessions play one
after another over the same history, so each combination replays it as one task.

A task plays its sessions until they end or the run stops (see `stopping`): an interrupted run
keeps every session that finished, whichever task it was in.
"""

import concurrent.futures
import math
from collections.abc import Callable, Iterator, Sequence
from dataclasses import dataclass

from .recording import SCREEN, Recording
from .seeds import table_seed
from .session import SessionPlayer, SessionRecord
from .settings import Settings
from .stopping import never, until_stopped
from .workers import Ending, Loss, Workers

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


def play_seeded_batch(combination: int, settings: Settings, seed: int, first: int, stop: int,
                      stopping: Callable[[], bool] = never) -> list[SessionRecord]:
    """Sessions first..stop-1 of a combination, each on a table seeded from the run's seed and its number,
    until they end or the run stops."""
    return until_stopped(seeded_sessions(combination, settings, seed, first, stop), stopping)


def seeded_sessions(combination: int, settings: Settings, seed: int, first: int, stop: int) -> Iterator[SessionRecord]:
    player = SessionPlayer(settings)
    for session in range(first, stop):
        yield player.play(combination=combination, session=session, seed=table_seed(seed, session),
                          keep_path=session < PATHS_KEPT)


def play_recording(combination: int, settings: Settings, recording: Recording, sessions: int,
                   stopping: Callable[[], bool] = never) -> list[SessionRecord]:
    """Up to `sessions` sessions one after another over the recorded results, until they end or the run stops."""
    return until_stopped(recorded_sessions(combination, settings, recording, sessions), stopping)


def recorded_sessions(combination: int, settings: Settings, recording: Recording,
                      sessions: int) -> Iterator[SessionRecord]:
    """Sessions one after another over the recorded results, after the results that fill the table's screen;
    a session that runs out of results ends unfinished, and is the last."""
    player = SessionPlayer(settings)
    position, played = SCREEN, 0
    while played < sessions and position < len(recording.results):
        record = player.play(combination=combination, session=played, results=recording.results_from(position),
                             shown=recording.screen_before(position), first_result=position + 1,
                             keep_path=played < PATHS_KEPT)
        yield record
        if not record.finished:
            return
        position += record.spins
        played += 1


def first_session_finishes(settings: Settings, recording: Recording) -> bool:
    """Whether the first session over the recording ends before its results run out."""
    return next(recorded_sessions(0, settings, recording, 1)).finished


def batch_size(sessions: int, workers: int) -> int:
    """Hundreds of sessions a task, but at least four tasks a worker, so the load stays even."""
    return max(1, min(LARGEST_BATCH, math.ceil(sessions / (4 * workers))))


def worker_ready() -> None:
    """In each worker, before its first task: the plug-in is imported and one session played, which warms
    every cache on the way."""
    SessionPlayer(Settings()).play(seed=0)


@dataclass
class Gathered:
    records: list[SessionRecord]
    ending: Ending
    loss: Loss | None = None  # the workers', when play ended with it

    @property
    def interrupted(self) -> bool:
        return self.ending is not Ending.FINISHED


def gather(plan: Plan, workers: Workers, on_progress: Callable[[int], object] = lambda done: None) -> Gathered:
    """Plays the plan on `workers`, calling `on_progress` with the work (in the plan's unit) of each finished
    task. An interruption stops the workers and keeps the records of every session that finished."""
    futures = submit(plan, workers)
    records: list[SessionRecord] = []

    def take(future: concurrent.futures.Future, cut_short: bool) -> None:
        found = future.result()
        records.extend(found)
        if plan.recording is None:
            on_progress(len(found))
        elif not cut_short:
            on_progress(1)

    ending, loss = workers.collect(futures, take)
    records.sort(key=lambda record: (record.combination, record.session))
    return Gathered(records, ending, loss)


def submit(plan: Plan, workers: Workers) -> list[concurrent.futures.Future]:
    pool = workers.executor
    if plan.recording is not None:
        return [pool.submit(play_recording, number, settings, plan.recording, plan.sessions, workers.stopping)
                for number, settings in enumerate(plan.combinations)]
    size = batch_size(plan.sessions, workers.slots)
    # In rounds: each batch of sessions for every combination before the next batch, so that a run cut short
    # has played every combination over nearly the same tables.
    return [pool.submit(play_seeded_batch, number, settings, plan.seed, first, min(first + size, plan.sessions),
                        workers.stopping)
            for first in range(0, plan.sessions, size)
            for number, settings in enumerate(plan.combinations)]
