"""Files written whole or not at all.

A file is written into a temporary file beside it, which then takes its name in one step
(`os.replace`, atomic within a folder): whoever reads the name, and whatever cuts the writing
short (a full disk, a file-size limit, Ctrl-C), finds the file as it was before or as it was
meant to be, never a truncated one. A write that fails raises `WriteError`, which names the file
and the reason; the temporary file is removed.
"""

import contextlib
import glob
import os
import secrets
from collections.abc import Iterator
from pathlib import Path
from typing import IO


class WriteError(Exception):
    """A file that could not be written; its name holds what it held before, if anything."""

    def __init__(self, path: Path, reason: str) -> None:
        super().__init__(f"cannot write {path}: {reason}")
        self.path = path
        self.reason = reason


@contextlib.contextmanager
def written_whole(path: str | os.PathLike, mode: str = "w", *, encoding: str = "utf-8", newline: str | None = None,
                  replace: bool = True) -> Iterator[IO]:
    """A file open for writing whose content takes the name `path` when the block ends without an
    error, and is thrown away otherwise. `replace=False` takes the name only if it is free (raising
    FileExistsError otherwise), as `open(path, "x")` would."""
    path = Path(path)
    binary = "b" in mode
    try:
        descriptor, temporary = _temporary_beside(path)
    except OSError as error:
        raise WriteError(path, _reason(error)) from error
    try:
        with open(descriptor, mode, encoding=None if binary else encoding, newline=None if binary else newline) as file:
            yield file
            file.flush()
            os.fsync(file.fileno())  # the content reaches the disk before the name points at it
        if replace:
            os.replace(temporary, path)
        else:
            os.link(temporary, path)
            os.unlink(temporary)
    except FileExistsError:
        _remove(temporary)
        raise
    except OSError as error:
        _remove(temporary)
        raise WriteError(path, _reason(error)) from error
    except BaseException:
        _remove(temporary)
        raise


def write_text(path: str | os.PathLike, text: str, *, encoding: str = "utf-8") -> Path:
    with written_whole(path, "w", encoding=encoding, newline="") as file:
        file.write(text)
    return Path(path)


def write_bytes(path: str | os.PathLike, content: bytes) -> Path:
    with written_whole(path, "wb") as file:
        file.write(content)
    return Path(path)


def left_behind(path: str | os.PathLike) -> list[Path]:
    """The temporary files of writes to `path` that never ended, which only a process killed as it wrote
    leaves (whatever else cuts a write short removes its own)."""
    path = Path(path)
    return sorted(path.parent.glob(_temporary_name(path, "*").replace(path.name, glob.escape(path.name), 1)))


def _temporary_name(path: Path, tag: str) -> str:
    return f".{path.name}.{tag}.partial"


def _temporary_beside(path: Path) -> tuple[int, Path]:
    # Made with the mode a new file gets (the process's umask applies), under a name no one else uses.
    while True:
        temporary = path.with_name(_temporary_name(path, secrets.token_hex(4)))
        try:
            return os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666), temporary
        except FileExistsError:
            continue


def _remove(temporary: Path) -> None:
    with contextlib.suppress(OSError):
        os.unlink(temporary)


def _reason(error: OSError) -> str:
    return error.strerror or str(error)
