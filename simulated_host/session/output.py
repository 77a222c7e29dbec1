"""The numbered folders a tool writes each run into (`run-001`, `session-001`, ...).

A number is claimed by making its folder, which succeeds for one process only: runs started
together into one output folder each get a number of their own. A folder left empty (a run that
ended before it had anything to write) is removed, so that every numbered folder holds a run.
"""

import contextlib
import re
from collections.abc import Iterator
from pathlib import Path


def new_numbered_folder(output: Path, stem: str) -> Path:
    """The folder `<stem>-NNN` in `output` after the highest number there, made by this call."""
    output.mkdir(parents=True, exist_ok=True)
    number = 1 + max((int(found.group(1)) for path in output.iterdir()
                      if (found := re.fullmatch(rf"{re.escape(stem)}-(\d+)", path.name))), default=0)
    while True:
        folder = output / f"{stem}-{number:03d}"
        try:
            folder.mkdir()
            return folder
        except FileExistsError:  # another run took the number since the folder was listed
            number += 1


@contextlib.contextmanager
def removed_if_empty(folder: Path) -> Iterator[Path]:
    """The folder, removed at the end of the block if nothing was written into it."""
    try:
        yield folder
    finally:
        with contextlib.suppress(OSError):  # not empty, or already gone
            folder.rmdir()
