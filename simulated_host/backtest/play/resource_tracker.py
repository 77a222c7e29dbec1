"""multiprocessing's resource tracker, started so that it outlives a closed terminal.

The tracker is a process of its own that the first process pool, queue or event of a command starts,
to remove the semaphores they leave behind. It ignores Ctrl-C and SIGTERM, but not SIGHUP, which a
closed terminal sends to the whole process group: killed while the command still runs, it would be
started again by the next pool, and the new tracker, which never saw the semaphores of the old one,
then prints a KeyError each time one is released, and warns that resources might leak. Started here
with SIGHUP held for good, it ends as it always does, once the command and its workers have.
"""

import multiprocessing.resource_tracker
import signal


def started() -> None:
    """The tracker running, deaf to SIGHUP if this call starts it: before a command's first pool or event."""
    if not hasattr(signal, "SIGHUP") or not hasattr(signal, "pthread_sigmask"):
        return  # no closed terminal to outlive (Windows has no tracker either)
    held = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGHUP})  # the tracker keeps the mask it starts with
    try:
        multiprocessing.resource_tracker.ensure_running()
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, held)
