"""The tools' standard output when its reader goes away first (`make backtest | head`).

The lines no one reads are dropped and the tool ends at once, with no traceback and the exit status
of a process ended by SIGPIPE, as a shell reports it. Whatever was finished is already in its files:
both tools write their data before they print about it.
"""

import os
import signal
import sys
from collections.abc import Callable

# Python ignores SIGPIPE and raises BrokenPipeError instead; the status is the one the signal would give.
READER_GONE_STATUS = 128 + getattr(signal, "SIGPIPE", 13)


def until_the_reader_leaves(main: Callable[[], int]) -> int:
    """`main()`'s exit status, or READER_GONE_STATUS when its standard output was closed under it."""
    try:
        status = main()
        sys.stdout.flush()
        return status
    except BrokenPipeError:
        # The interpreter flushes standard output again as it exits, which would fail the same way.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return READER_GONE_STATUS
