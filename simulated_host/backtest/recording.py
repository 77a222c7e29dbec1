"""A recorded history of results, read from a file, and the sessions played over it one after
another.

The file holds one result per line, or is a CSV file with a `result` column (such as a session's
spins.csv); blank lines are skipped. Any other line is an error that names the file and the line,
raised before anything is played.
"""

import csv
import io
import os
import re
from dataclasses import dataclass
from pathlib import Path

# The first results of a recording fill the table's screen, as the results a seeded table shows
# before a session: the strategy's scans and dozen choice read that far back.
SCREEN = 50


class RecordingError(Exception):
    """A recording that cannot be replayed; the message names the file and, where it can, the line."""


@dataclass(frozen=True)
class Recording:
    path: Path
    results: tuple[int, ...]

    def screen_before(self, position: int) -> list[int]:
        """The results on the table's screen when a session starts at `position`, newest first."""
        return list(reversed(self.results[max(0, position - SCREEN):position]))


def read_recording(path: str | os.PathLike) -> Recording:
    path = Path(path)
    try:
        text = path.read_text(encoding="utf-8")
    except FileNotFoundError:
        raise RecordingError(f"{path}: no such file") from None
    except UnicodeDecodeError as error:
        raise RecordingError(f"{path}: not a text file ({error.reason} at byte {error.start})") from None
    except OSError as error:
        raise RecordingError(f"{path}: cannot be read ({error.strerror or error})") from None
    lines = text.splitlines()
    first = next((line for line in lines if line.strip()), "")
    if "," in first or first.strip().lower() == "result":
        results = _results_of_csv(path, text)
    else:
        results = [_result(path, number, line) for number, line in enumerate(lines, start=1) if line.strip()]
    if len(results) <= SCREEN:
        raise RecordingError(f"{path}: {len(results)} results; the first {SCREEN} fill the table's screen before the "
                             f"first session, so a recording needs more than {SCREEN}")
    return Recording(path, tuple(results))


def _results_of_csv(path: Path, text: str) -> list[int]:
    reader = csv.DictReader(io.StringIO(text))
    if "result" not in (reader.fieldnames or []):
        raise RecordingError(f"{path}, line 1: a CSV recording needs a 'result' column, found {reader.fieldnames}")
    results = []
    for row in reader:
        value = row["result"]
        if value is None:
            raise RecordingError(f"{path}, line {reader.line_num}: no value in the 'result' column")
        if any(cell and cell.strip() for cell in row.values() if isinstance(cell, str)):
            results.append(_result(path, reader.line_num, value))
    return results


def _result(path: Path, line: int, text: str) -> int:
    value = text.strip()
    if not re.fullmatch(r"[+-]?[0-9]+", value):
        raise RecordingError(f"{path}, line {line}: {text.strip()!r} is not a roulette result (a whole number 0 to 36)")
    number = int(value)
    if not 0 <= number <= 36:
        raise RecordingError(f"{path}, line {line}: {number} is outside the wheel's numbers 0 to 36")
    return number
