"""The executor of a Dask cluster's client, which knows the task behind each future it gives.

When a run stops, the tasks that have not started are cancelled, and the others are left to bring back
the sessions they finished. A process pool's cancel takes only the tasks not started; the client's
executor cancels a running one too. This one asks the scheduler which of its tasks it has not sent to
a worker yet. Without it, every task queued on the scheduler would be sent in turn only to learn of
the stop: a round trip each, which outlasts the wait for the workers once there are hundreds.
"""

import concurrent.futures
import contextlib
import weakref
from collections.abc import Iterable

from distributed import Client
from distributed.cfexecutor import ClientExecutor

# The states of a task not sent to a worker; None for one the scheduler has not received yet.
NOT_SENT = {None, "released", "waiting", "queued", "no-worker"}


class ClusterExecutor(ClientExecutor):
    def __init__(self, client: Client, answer_seconds: float) -> None:
        super().__init__(client, pure=False)
        self._answer_seconds = answer_seconds
        self._tasks: weakref.WeakKeyDictionary[concurrent.futures.Future, str] = weakref.WeakKeyDictionary()

    def _wrap_future(self, task):
        future = super()._wrap_future(task)
        self._tasks[future] = task.key
        return future

    def not_sent(self, futures: Iterable[concurrent.futures.Future]) -> set[concurrent.futures.Future]:
        """Those of `futures` whose tasks the scheduler has not sent to a worker, as it says within
        `answer_seconds`; none when it does not answer."""
        by_task = {self._tasks[future]: future for future in futures if future in self._tasks}
        # The scheduler may be gone: the client then fails to reach it (OSError, TimeoutError), or has let it
        # go (AttributeError).
        with contextlib.suppress(OSError, TimeoutError, AttributeError):
            states = self._client.sync(self._client.scheduler.get_task_status, keys=list(by_task),
                                       callback_timeout=self._answer_seconds)
            return {by_task[task] for task, state in states.items() if state in NOT_SENT}
        return set()
