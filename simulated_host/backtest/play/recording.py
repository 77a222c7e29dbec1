"""A recorded history of results, read from a file, and the sessions played over it one after
another.

The file holds one result per line, or is a CSV file with a `result` column (such as a session's
spins.csv; the column named in any case); blank lines are skipped, before a CSV's header too. It is
UTF-8, with or without a byte-order mark (as Notepad and spreadsheets save it), or UTF-16 with one.
A result is a pocket of the single-zero wheel, so `00` is refused. Any other line is an error that
names the file and the line, raised before anything is played.

The file is read once, front to back (a pipe will do), a block at a time, into one byte a result: a
recording takes less memory than its file, a line never takes more than LONGEST_LINE, and a session
played over it reads its results in place (`results_from`), so replaying costs what the sessions play,
never the recording's length.
"""

import codecs
import csv
import itertools
import os
import re
from collections.abc import Iterable, Iterator
from dataclasses import dataclass
from pathlib import Path
from typing import BinaryIO

# The first results of a recording fill the table's screen, as the results a seeded table shows
# before a session: the strategy's scans and dozen choice read that far back.
SCREEN = 50
HIGHEST = 36
RESULTS = bytes(range(HIGHEST + 1))
BLOCK = 1 << 20  # bytes read at a time
SHOWN = 40  # characters of a line an error quotes
# The longest line read, in bytes: far above any CSV row of results (a session's spins.csv has rows of some
# 100), and below the csv module's field limit, so a line can never grow into a field it refuses.
LONGEST_LINE = 1 << 16
MOST_RESULTS = 200_000_000  # lines: a recording is kept in memory, one byte a result
RESULT_COLUMN = "result"
UTF16_MARKS = {codecs.BOM_UTF16_LE: "utf-16-le", codecs.BOM_UTF16_BE: "utf-16-be"}
ENCODINGS = {"utf-16-le": "UTF-16 (little-endian)", "utf-16-be": "UTF-16 (big-endian)"}


class RecordingError(Exception):
    """A recording that cannot be replayed; the message names the file and, where it can, the line."""


@dataclass(frozen=True)
class Recording:
    path: Path
    results: bytes  # one byte a result, 0 to 36, in the order recorded (any sequence of them is taken)

    def __post_init__(self) -> None:
        results = bytes(self.results)
        if results.translate(None, RESULTS):  # what is left is no result
            raise ValueError(f"a recording holds results 0 to {HIGHEST}, not {max(results)}")
        object.__setattr__(self, "results", results)

    def results_from(self, position: int) -> memoryview:
        """The results from `position` on, read in place."""
        return memoryview(self.results)[position:]

    def screen_before(self, position: int) -> list[int]:
        """The results on the table's screen when a session starts at `position`, newest first."""
        return list(reversed(self.results[max(0, position - SCREEN):position]))


def read_recording(path: str | os.PathLike) -> Recording:
    path = Path(path)
    try:
        with path.open("rb") as file:
            results = _read(path, file)
    except FileNotFoundError:
        raise RecordingError(f"{path}: no such file") from None
    except OSError as error:
        raise RecordingError(f"{path}: cannot be read ({error.strerror or error})") from None
    if len(results) <= SCREEN:
        raise RecordingError(f"{path}: {len(results)} results; the first {SCREEN} fill the table's screen before the "
                             f"first session, so a recording needs more than {SCREEN}")
    return Recording(path, bytes(results))


def _read(path: Path, file: BinaryIO) -> bytearray:
    blocks = _line_blocks(path, file)
    read = []
    for block in blocks:
        read.append(block)
        if block.strip():  # the first line written is in it
            break
    first = _first_written_line(path, read)
    blocks = itertools.chain(read, blocks)
    if first is not None and ("," in first or _column_name(first) == RESULT_COLUMN):
        return _results_of_csv(path, _text_lines(path, blocks))
    return _results_of_lines(path, blocks)


def _line_blocks(path: Path, file: BinaryIO) -> Iterator[bytes]:
    """The file's text as UTF-8 a block at a time, each block whole lines ending in a newline (the line ends
    of any system read as one), a byte-order mark at the start left out. The file is read once, front to
    back (a pipe will do); a line longer than LONGEST_LINE, or more than MOST_RESULTS lines, ends the
    reading with the line's number, so that memory never follows a line or an endless stream."""
    carried, lines = b"", 0
    for block in _utf8_blocks(path, file):
        block = carried + block if carried else block
        # Cut after the last line end, but never after a "\r" that ends the block: its "\n" may open the next.
        cut = max(block.rfind(b"\n"), block.rfind(b"\r", 0, len(block) - 1)) + 1
        block, carried = _newlines(block[:cut]), block[cut:]
        lines += block.count(b"\n")
        if len(carried) > LONGEST_LINE:
            raise RecordingError(f"{path}, line {lines + 1}: longer than {LONGEST_LINE:,} bytes, which no result "
                                 "nor CSV row of a recording is (one result a line, or a CSV file)")
        if lines > MOST_RESULTS:
            raise RecordingError(f"{path}: more than {MOST_RESULTS:,} lines, more than a recording may hold")
        yield block
    if carried:
        yield _newlines(carried)


def _utf8_blocks(path: Path, file: BinaryIO) -> Iterator[bytes]:
    """The file's bytes a block at a time as UTF-8, without its byte-order mark: a UTF-16 file (as an
    editor's "Unicode" saves one, its byte-order mark saying so) is decoded as it is read."""
    first = file.read(BLOCK)
    while 0 < len(first) < len(codecs.BOM_UTF8) and (more := file.read(BLOCK)):  # a pipe may give less at a time
        first += more
    for mark, encoding in UTF16_MARKS.items():
        if first.startswith(mark):
            yield from _decoded(path, itertools.chain([first[len(mark):]], iter(lambda: file.read(BLOCK), b"")),
                                encoding)
            return
    yield first.removeprefix(codecs.BOM_UTF8)
    yield from iter(lambda: file.read(BLOCK), b"")


def _decoded(path: Path, blocks: Iterable[bytes], encoding: str) -> Iterator[bytes]:
    decoder = codecs.getincrementaldecoder(encoding)()
    lines = 0
    try:
        for block in blocks:
            text = decoder.decode(block)
            lines += text.count("\n")
            yield text.encode("utf-8")
        decoder.decode(b"", final=True)
    except UnicodeDecodeError as error:
        raise RecordingError(f"{path}: not a {ENCODINGS[encoding]} text file, though its byte-order mark says so "
                             f"({error.reason} on line {lines + 1})") from None


def _newlines(block: bytes) -> bytes:
    return block.replace(b"\r\n", b"\n").replace(b"\r", b"\n") if b"\r" in block else block


def _first_written_line(path: Path, blocks: list[bytes]) -> str | None:
    return next((_text(path, line, number) for number, line in enumerate(b"".join(blocks).split(b"\n"), start=1)
                 if line.strip()), None)


def _text_lines(path: Path, blocks: Iterable[bytes]) -> Iterator[str]:
    """The lines of the blocks as text, each with its newline."""
    number = 0
    for block in blocks:
        for line in block.splitlines(keepends=True):
            number += 1
            yield _text(path, line, number)


def _text(path: Path, line: bytes, number: int) -> str:
    if len(line) > LONGEST_LINE:
        raise RecordingError(f"{path}, line {number}: longer than {LONGEST_LINE:,} bytes, which no result nor CSV row "
                             "of a recording is (one result a line, or a CSV file)")
    try:
        text = line.decode("utf-8")
    except UnicodeDecodeError as error:
        raise RecordingError(f"{path}: not a text file in UTF-8 or UTF-16 ({error.reason} on line {number}): save it "
                             "as UTF-8, or as UTF-16 with its byte-order mark") from None
    if "\0" in text:
        raise RecordingError(f"{path}, line {number}: holds a NUL character, which no text file does (UTF-16 saved "
                             "without its byte-order mark?): save it as UTF-8, or as UTF-16 with its byte-order mark")
    return text


def _results_of_lines(path: Path, blocks: Iterable[bytes]) -> bytearray:
    results = bytearray()
    line = 1
    for block in blocks:
        found = _results_at_once(block)
        results += found if found is not None else _results_line_by_line(path, block, line)
        line += block.count(b"\n")
    return results


def _results_at_once(block: bytes) -> bytes | None:
    """The results of a block whose every line is blank or a number of one or two digits, at the speed of
    whole arrays; None for any other block, which is read line by line."""
    import numpy as np  # only where a recording is read

    compact = block.translate(None, b" \t")
    if compact.translate(None, b"0123456789\n"):
        return None
    if not compact.endswith(b"\n"):
        compact += b"\n"
    codes = np.frombuffer(compact, dtype=np.uint8)
    ends = np.flatnonzero(codes == ord("\n"))
    starts = np.concatenate(([0], ends[:-1] + 1))
    lengths = ends - starts
    if lengths.size and lengths.max() > 2:
        return None
    written = lengths > 0
    starts, lengths = starts[written], lengths[written]
    digits = codes - ord("0")  # every code is a digit or the newline, whose value here goes unused
    two_digits = lengths == 2
    values = np.where(two_digits, 10 * digits[starts] + digits[starts + 1], digits[starts])
    if values.size and (values.max() > HIGHEST or (two_digits & (values == 0)).any()):  # 00 is read line by line
        return None
    return values.tobytes()


def _results_line_by_line(path: Path, block: bytes, first_line: int) -> bytearray:
    results = bytearray()
    for number, line in enumerate(block.split(b"\n"), start=first_line):
        if line.strip():
            results.append(_result(path, number, _text(path, line, number)))
    return results


def _results_of_csv(path: Path, lines: Iterator[str]) -> bytearray:
    reader = csv.reader(lines, strict=True)
    rows = _rows(path, reader)
    header = next((row for row in rows if _written(row)), [])
    names = [_column_name(cell) for cell in header]
    if RESULT_COLUMN not in names:
        raise RecordingError(f"{path}, line {reader.line_num}: a CSV recording needs a '{RESULT_COLUMN}' column, "
                             f"found {header}")
    column = names.index(RESULT_COLUMN)
    results = bytearray()
    for row in rows:
        if not _written(row):
            continue
        if len(row) <= column:
            raise RecordingError(f"{path}, line {reader.line_num}: no value in the '{RESULT_COLUMN}' column")
        results.append(_result(path, reader.line_num, row[column]))
    return results


def _rows(path: Path, reader) -> Iterator[list[str]]:
    """The reader's rows, each on a line of its own: a quote left open, which would run a row on over the
    lines after it, is an error that names the line it was opened on."""
    ended = 0  # the line the last row ended on
    while True:
        try:
            row = next(reader)
        except StopIteration:
            return
        except csv.Error as error:
            raise RecordingError(f"{path}, line {ended + 1}: not a CSV row ({error}; is a quote left open?)") from None
        if reader.line_num > ended + 1:
            raise RecordingError(f"{path}, line {ended + 1}: a quote left open runs the row on to line "
                                 f"{reader.line_num}; a row of a recording is one line")
        ended = reader.line_num
        yield row


def _column_name(text: str) -> str:
    """A column's name as it is matched, as values are: trimmed, in any case."""
    return text.strip().casefold()


def _written(row: list[str]) -> bool:
    return any(cell.strip() for cell in row)


def _result(path: Path, line: int, text: str) -> int:
    value = text.strip()
    if not re.fullmatch(r"[+-]?[0-9]+", value):
        shown = repr(value) if len(value) <= SHOWN else f"{value[:SHOWN]!r}... ({len(value)} characters)"
        raise RecordingError(f"{path}, line {line}: {shown} is not a roulette result (a whole number 0 to {HIGHEST})")
    digits = value.lstrip("+-").lstrip("0")
    if len(digits) > 2:  # never read whole: the interpreter refuses numbers of thousands of digits
        raise RecordingError(f"{path}, line {line}: a number of {len(digits)} digits is outside the wheel's numbers "
                             f"0 to {HIGHEST}")
    if not digits and value != "0":  # 00, 000, -0: no pocket of a single-zero wheel
        raise RecordingError(f"{path}, line {line}: {value!r} is no pocket of a single-zero wheel, whose zero is written "
                             f"0 ({'a double-zero' if value == '00' else 'another'} wheel's results cannot be "
                             "replayed on it)")
    number = int(value)
    if not 0 <= number <= HIGHEST:
        raise RecordingError(f"{path}, line {line}: {number} is outside the wheel's numbers 0 to {HIGHEST}")
    return number
