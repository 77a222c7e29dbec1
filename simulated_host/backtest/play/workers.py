"""Where a backtest's sessions are played: worker processes on this machine, or a Dask cluster.

Either is opened as `Workers`: the `concurrent.futures` executor the tasks go to, how many sessions
it plays at once, and how the command stops it. When the run is interrupted, the workers are told
to stop (a task drops the session in play and returns the ones it finished, see `stopping`), the
tasks not started are cancelled (on a cluster, those its scheduler has not sent to a worker), and the
finished sessions of every task come back; workers of this machine that do not stop within
STOP_SECONDS, or when a second interruption comes, are ended.

A cluster that cannot be used is one clear error before anything is played (`WorkersError`): an
address that is not one, no scheduler answering within CONNECT_SECONDS, another service answering
there, a cluster without workers or whose workers cannot play the backtest.

Workers lost in the middle of play (`Loss`) end it as an interruption does, keeping what the tasks
brought back: a worker process of this machine that ends abruptly (killed, out of memory), a
cluster whose scheduler stops answering, or one left without a worker for WORKER_RETURN_SECONDS
(it is waited for, saying so, as a worker that is restarted comes back).
"""

import asyncio
import concurrent.futures
import concurrent.futures.process
import contextlib
import enum
import functools
import logging
import multiprocessing
import multiprocessing.connection
import re
import sys
import time
from collections.abc import Callable, Iterator, Sequence
from dataclasses import dataclass

from session import interruption

from . import resource_tracker, stopping

CONNECT_SECONDS = 10  # for a scheduler to answer, and again for its workers to play a first task
STOP_SECONDS = 5  # for stopped workers to bring back their finished sessions (they need moments)
POLL_SECONDS = 0.1  # how often the wait for the workers looks for an interruption
WORKER_RETURN_SECONDS = 30  # for a worker to join a cluster left without one (a restarted worker takes seconds)
WATCH_SECONDS = 1.0  # how often the cluster's scheduler is asked for its workers
# For the scheduler to take the stop, and to say which tasks it has not sent (each takes moments), while a
# second Ctrl-C waits.
TELL_SECONDS = 2


class Ending(enum.Enum):
    """How play ended."""

    FINISHED = "every task finished"
    STOPPED = "interrupted: the workers stopped and brought back what they finished"
    ENDED = "interrupted: workers that did not stop in time were ended, and what they finished since lost"
    LOST = "interrupted: the workers were lost, and what their tasks had not brought back with them"


class WorkersError(Exception):
    """Workers that cannot be used, said in one line: what is wrong and what to do."""


@dataclass(frozen=True)
class Loss:
    """Workers lost in the middle of play."""

    said: str  # what happened, for the line that ends play
    by: str  # what interrupted the run, as the report and summary.json name it: "the loss of the cluster"


def _never_lost(*error: BaseException) -> Loss | None:
    return None


def _every(futures: set[concurrent.futures.Future]) -> set[concurrent.futures.Future]:
    return futures


@dataclass(frozen=True)
class Workers:
    executor: concurrent.futures.Executor
    slots: int  # the sessions played at once
    described: str  # for the run's header: "2 worker process(es)", "the Dask cluster at ..."
    stopping: Callable[[], bool]  # given to every task: whether the run is stopping
    stop: Callable[[], None]  # tells every worker to stop
    end: Callable[[], None]  # ends what did not stop
    # Those of the futures given whose tasks surely have not started, which a cancel loses nothing of. A process
    # pool's cancel takes none that runs; a cluster's executor cancels a running task too, so its scheduler is asked.
    unstarted: Callable[[set[concurrent.futures.Future]], set[concurrent.futures.Future]] = _every
    lost: Callable[[], Loss | None] = _never_lost  # whether the workers are lost, asked between looks
    lost_by: Callable[[BaseException], Loss | None] = _never_lost  # whether a task's error is their loss

    def collect(self, futures: Sequence[concurrent.futures.Future],
                take: Callable[[concurrent.futures.Future, bool], object]) -> tuple[Ending, Loss | None]:
        """Calls `take` with each future as it finishes, and whether the run was stopping by then. An
        interruption stops the workers, cancels the tasks not started and still takes what the others
        finished; a second one, or workers that take more than STOP_SECONDS to stop, ends them. Workers
        lost end play at once, with what was taken."""
        waiting = set(futures)
        stopped_at = None
        # Interruptions are taken here between waits, never raised inside one. Each wait is a sleep, not a
        # wait on the futures with a timeout: CPython times a lock's wait on the monotonic clock, and where
        # that clock is moved (as libfaketime moves it) such a wait lasts until a task ends, deaf to Ctrl-C.
        with interruption.deferred():
            while waiting:
                done = {future for future in waiting if future.done()}
                if not done:
                    time.sleep(POLL_SECONDS)
                waiting -= done
                loss = None
                for future in done:
                    if future.cancelled():
                        continue
                    error = future.exception()
                    if error is not None and (lost := self.lost_by(error)):
                        loss = loss or lost
                    else:
                        take(future, stopped_at is not None)  # a task's own error is raised there
                if loss := loss or self.lost():
                    self.stop()
                    self.end()
                    return Ending.LOST, loss
                if interruption.take():
                    if stopped_at is not None:
                        self.end()
                        return Ending.ENDED, None
                    self.stop()
                    waiting -= {future for future in self.unstarted(waiting) if future.cancel()}
                    stopped_at = time.monotonic()
                elif stopped_at is not None and time.monotonic() - stopped_at > STOP_SECONDS:
                    self.end()
                    return Ending.ENDED, None
        return (Ending.FINISHED if stopped_at is None else Ending.STOPPED), None


@contextlib.contextmanager
def opened(count: int, scheduler: str | None, ready: Callable[[], object]) -> Iterator[Workers]:
    """`count` worker processes of this machine, or the Dask cluster at `scheduler`; `ready` prepares a
    worker for its first task (on a cluster, it is how the workers are checked before play)."""
    if scheduler is None:
        with _processes(count, ready) as workers:
            yield workers
    else:
        with _cluster(scheduler, ready) as workers:
            yield workers


@contextlib.contextmanager
def _processes(count: int, ready: Callable[[], object]) -> Iterator[Workers]:
    # Fresh interpreters (spawn), as on every platform: nothing of this process is copied into a worker.
    context = multiprocessing.get_context("spawn")
    resource_tracker.started()
    stop = stopping.ProcessStop(context)
    pool = SignalsHeldPool(count, mp_context=context, initializer=_process_started, initargs=(stop, ready))
    try:
        yield Workers(pool, count, f"{count} worker(s)", stopping.stopped, stop.set,
                      functools.partial(end_processes, pool), lost_by=_lost_process)
    finally:
        with interruption.deferred():  # however the block ended, no worker plays on, none is left behind
            stop.set()
            _shut_down(pool)


class SignalsHeldPool(concurrent.futures.ProcessPoolExecutor):
    """Processes that start with the stopping signals held (see `stopping.signals_held`), until their
    initializer takes them. The pool starts a process in `submit` whenever none is idle (the spawn
    context's way), so that is where they are held."""

    def submit(self, fn, /, *args, **kwargs):
        with stopping.signals_held():
            return super().submit(fn, *args, **kwargs)


def _process_started(stop: stopping.ProcessStop, ready: Callable[[], object]) -> None:
    stopping.watch_for_stop(stop)
    stopping.unless_stopped(ready)


def _lost_process(error: BaseException) -> Loss | None:
    if not isinstance(error, concurrent.futures.process.BrokenProcessPool):
        return None
    return Loss("a worker process ended abruptly (killed, or out of memory?)", "the loss of a worker")


def end_processes(pool: concurrent.futures.ProcessPoolExecutor) -> None:
    # Killed, not terminated: a worker takes SIGTERM as a stop, and one told to stop already ignores it.
    # ProcessPoolExecutor.kill_workers() comes with Python 3.14; until then, its processes.
    for process in list((pool._processes or {}).values()):
        process.kill()


def _shut_down(pool: concurrent.futures.ProcessPoolExecutor) -> None:
    """The pool shut down, its workers given STOP_SECONDS to end (a stopped worker ends at once) and killed
    after that or at a second interruption. The pool's own wait would wait for ever on a worker that does
    not end, as it does when a pool broken by a lost worker terminates the others."""
    processes = list((pool._processes or {}).values())
    manager = pool._executor_manager_thread  # the pool's thread, which waits for each of its processes
    pool.shutdown(wait=False, cancel_futures=True)
    started, killed = time.monotonic(), False
    while living := [process for process in processes if process.exitcode is None]:
        if not killed and (interruption.take() or time.monotonic() - started > STOP_SECONDS):
            for process in living:
                process.kill()
            killed = True
        multiprocessing.connection.wait([process.sentinel for process in living], POLL_SECONDS)
    if manager is not None:
        manager.join()


@contextlib.contextmanager
def _cluster(address: str, ready: Callable[[], object]) -> Iterator[Workers]:
    from distributed import Client

    from .cluster_executor import ClusterExecutor

    threads = asyncio.run(_checked_cluster(address, ready))
    try:
        client = Client(address, timeout=CONNECT_SECONDS, set_as_default=False)
    except OSError as error:
        raise WorkersError(f"--scheduler {address}: the scheduler stopped answering ({error})") from None
    watch = _ClusterWatch(client, address)
    executor = ClusterExecutor(client, TELL_SECONDS)
    let_go = functools.partial(_let_go, client, watch)
    try:
        stop = stopping.ClusterStop()
        tell = functools.partial(_tell, client, stop.name, watch)
        try:
            # A cluster's workers are not this command's to end: told to stop, they stop at their next check.
            # Play that ends them lets go of the cluster at once, before the run is reported: a client whose
            # scheduler went away would go on trying to reach it, and give up logging over the report.
            yield Workers(executor, threads, f"the Dask cluster at {address} ({threads} thread(s))", stop, tell, let_go,
                          unstarted=executor.not_sent, lost=watch.lost, lost_by=watch.lost_by)
        finally:
            tell()
    finally:
        let_go()


def _let_go(client, watch: "_ClusterWatch") -> None:
    """Closes the connection to the cluster (again, at no cost)."""
    watch.close()
    # Closed while it tries to reach a scheduler that is gone, the client logs that attempt's end, with
    # tracebacks: the line that ended play has said it.
    with _unlogged() if client.status != "running" else contextlib.nullcontext():
        client.close()


def _tell(client, stop: str, watch: "_ClusterWatch") -> None:
    """Tells the cluster's tasks to stop: sets the event `stop` on the scheduler (as distributed.Event.set does),
    unless it is gone, and waiting TELL_SECONDS at most."""
    if watch.answering():
        # It may go meanwhile: the client then fails to reach it (OSError, TimeoutError), or has let it go
        # (AttributeError).
        with contextlib.suppress(OSError, TimeoutError, AttributeError):
            client.sync(client.scheduler.event_set, name=stop, callback_timeout=TELL_SECONDS)


class _ClusterWatch:
    """Whether a cluster's workers are lost while it plays: its scheduler went away (the client is no
    longer running, and has cancelled every task) or has not answered for CONNECT_SECONDS, its tasks'
    workers kept dying, or no worker was left for WORKER_RETURN_SECONDS. The scheduler is asked for
    its workers every WATCH_SECONDS on the client's own loop, so that the command never waits on the
    cluster to know."""

    def __init__(self, client, address: str) -> None:
        self._client = client
        self._address = address
        self._workers: int | None = None  # as the scheduler last counted them
        self._answered_at = time.monotonic()
        self._without_since: float | None = None
        self._loss: Loss | None = None
        self._counting = asyncio.run_coroutine_threadsafe(self._count_workers(), client.loop.asyncio_loop)

    async def _count_workers(self) -> None:
        while self._client.status == "running":
            with contextlib.suppress(OSError, TimeoutError):  # not answered: the time since the last answer tells
                identity = await asyncio.wait_for(self._client.scheduler.identity(n_workers=0), CONNECT_SECONDS)
                self._workers, self._answered_at = identity["n_workers"], time.monotonic()
            await asyncio.sleep(WATCH_SECONDS)

    def close(self) -> None:
        self._counting.cancel()

    def answering(self) -> bool:
        """Whether the scheduler is there and answered lately."""
        return self._client.status == "running" and time.monotonic() - self._answered_at <= CONNECT_SECONDS

    def lost(self) -> Loss | None:
        if self._loss is None:
            self._loss = self._seen_lost()
        return self._loss

    def lost_by(self, error: BaseException) -> Loss | None:
        from distributed import KilledWorker

        if not isinstance(error, KilledWorker):
            return None
        return Loss(f"the workers of the Dask cluster at {self._address} died while they played a task, each time "
                    f"it was sent ({_first_sentence(error)})", "the loss of the cluster's workers")

    def _seen_lost(self) -> Loss | None:
        if self._client.status != "running":
            return Loss(f"the scheduler of the Dask cluster at {self._address} went away", "the loss of the cluster")
        if time.monotonic() - self._answered_at > CONNECT_SECONDS:
            return Loss(f"the scheduler of the Dask cluster at {self._address} has not answered for {CONNECT_SECONDS} "
                        "s", "the loss of the cluster")
        if self._workers != 0:
            if self._without_since is not None:
                _say(f"   a worker joined the Dask cluster at {self._address}: play goes on")
                self._without_since = None
            return None
        if self._without_since is None:
            self._without_since = time.monotonic()
            _say(f"   the Dask cluster at {self._address} has no worker left: play waits up to "
                 f"{WORKER_RETURN_SECONDS} s for one to join (dask worker {self._address} --nthreads 1)")
        elif time.monotonic() - self._without_since > WORKER_RETURN_SECONDS:
            return Loss(f"the Dask cluster at {self._address} had no worker for {WORKER_RETURN_SECONDS} s",
                        "the loss of the cluster's workers")
        return None


@contextlib.contextmanager
def _unlogged() -> Iterator[None]:
    logging.disable(logging.CRITICAL)
    try:
        yield
    finally:
        logging.disable(logging.NOTSET)


def _say(line: str) -> None:
    """A line on standard error, above the progress bar where there is one."""
    from tqdm import tqdm

    tqdm.write(line, file=sys.stderr)


async def _checked_cluster(address: str, ready: Callable[[], object]) -> int:
    """The cluster's threads, once its scheduler has answered and a worker has played `ready`."""
    from distributed import Client
    from distributed.comm.addressing import get_address_host_port

    said = f"--scheduler {address}"
    try:
        get_address_host_port(address)
    except ValueError as error:
        raise WorkersError(f"--scheduler {address!r} is not the address of a Dask scheduler ({error}): give it as the "
                           "scheduler prints it, such as tcp://10.0.0.5:8786") from None
    client = Client(address, asynchronous=True, timeout=CONNECT_SECONDS, set_as_default=False)
    try:
        try:
            await asyncio.wait_for(client, CONNECT_SECONDS)
        except (OSError, TimeoutError):
            raise WorkersError(f"{said}: no Dask scheduler answered within {CONNECT_SECONDS} s: start one (dask "
                               "scheduler), or check the address and the network") from None
        except Exception:  # another service answered, in a language of its own
            raise WorkersError(f"{said}: what answers there is not a Dask scheduler: check the address and the port "
                               "(a scheduler listens on 8786 unless told otherwise)") from None
        return await _ready_threads(client, said, ready)
    finally:
        with contextlib.suppress(Exception):
            await asyncio.wait_for(client.close(), CONNECT_SECONDS)


async def _ready_threads(client, said: str, ready: Callable[[], object]) -> int:
    try:
        await client.wait_for_workers(1, timeout=CONNECT_SECONDS)
    except TimeoutError:
        raise WorkersError(f"{said}: the cluster has no workers (none joined within {CONNECT_SECONDS} s): start some "
                           f"with dask worker {client.scheduler.address} --nthreads 1") from None
    try:
        await asyncio.wait_for(client.submit(ready, pure=False), CONNECT_SECONDS)
    except TimeoutError:
        raise WorkersError(f"{said}: the cluster's workers did not play a first task within {CONNECT_SECONDS} s: "
                           "are they busy, or stuck?") from None
    except Exception as error:
        raise WorkersError(f"{said}: the cluster's workers cannot play the backtest ({_first_sentence(error)}): each "
                           "needs the plug-in installed (pip install .) and this repository's simulated_host/ on its "
                           "PYTHONPATH") from None
    return max(1, sum((await client.nthreads()).values()))


def _first_sentence(error: Exception) -> str:
    """The gist of an error whose message may run over lines: its first sentence."""
    return re.split(r"(?<=\.)\s|\n", str(error).strip(), maxsplit=1)[0].rstrip(".") or type(error).__name__
