"""What the host keeps of a run: the balance series and the run records in its data folder, and
the e-mail report, written as a message file into an outbox instead of being sent. The checks
come first, so a table that keeps its records in memory refuses what a file would refuse."""

import csv
import functools
import io
import json
import re
from collections.abc import Sequence
from dataclasses import dataclass
from email.message import EmailMessage
from email.utils import formatdate, parseaddr
from pathlib import Path

from .whole_file import write_bytes, written_whole

SERIES_FILE = "balance_series.jsonl"
RUNS_FILE = "runs.csv"
RUN_FIELDS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance", "outcome", "duration")
REPORT_FIELDS = ("casino", "table", "to_addr", "outcome", "currency", "base_unit", "initial_balance", "balance",
                 "goal", "duration", "strategy")


def checked_series(series: object) -> list:
    """A copy of a series (spin numbers or balances), which must be a list of numbers."""
    if not isinstance(series, list) or not set(map(type, series)) <= _PLAIN_NUMBERS and any(
            isinstance(value, bool) or not isinstance(value, (int, float)) for value in series):
        raise TypeError(f"a balance series is a list of numbers, not {series!r}")
    return list(series)


_PLAIN_NUMBERS = {int, float}


def checked_run(record: object) -> list:
    """A copy of a run record, which must hold one value for each of RUN_FIELDS."""
    if not isinstance(record, (list, tuple)) or len(record) != len(RUN_FIELDS):
        raise ValueError(f"a run record has {len(RUN_FIELDS)} values ({', '.join(RUN_FIELDS)}), not {record!r}")
    return list(record)


def append_series(folder: Path, series: list) -> Path:
    """One series (spin numbers or balances) as one JSON line, so ints stay ints and floats floats."""
    return _append(folder / SERIES_FILE, json.dumps(series) + "\n", heading="")


def append_run(folder: Path, record: list) -> Path:
    """One run record as one row of a CSV file whose header names the fields."""
    return _append(folder / RUNS_FILE, _csv_row(record), heading=_csv_row(RUN_FIELDS))


def _csv_row(values: Sequence) -> str:
    row = io.StringIO(newline="")
    csv.writer(row).writerow(values)
    return row.getvalue()


def _append(path: Path, text: str, heading: str) -> Path:
    """The file with `text` added, written whole: a record cut short never stands in the file. A new file
    starts with `heading`."""
    path.parent.mkdir(parents=True, exist_ok=True)
    before = path.read_bytes() if path.exists() else b""
    return write_bytes(path, (before or heading.encode("utf-8")) + text.encode("utf-8"))


def read_series(folder: Path) -> list[list]:
    path = folder / SERIES_FILE
    return [json.loads(line) for line in path.read_text(encoding="utf-8").splitlines()] if path.exists() else []


def read_runs(folder: Path) -> list[dict[str, str]]:
    path = folder / RUNS_FILE
    if not path.exists():
        return []
    with path.open(encoding="utf-8", newline="") as file:
        return list(csv.DictReader(file))


@dataclass(frozen=True)
class Report:
    """A run report as the host would send it by e-mail."""

    fields: dict  # REPORT_FIELDS -> the values the strategy passed
    from_addr: str
    sent_at: float


def checked_report(values: Sequence, from_addr: object, sent_at: float) -> Report:
    report = dict(zip(REPORT_FIELDS, values, strict=True))
    _address(report["to_addr"], "to_addr")
    return Report(report, _address(from_addr, "from_addr"), sent_at)


def write_report(outbox: Path, sent: Report) -> Path:
    """The run report as an e-mail message file (.eml) in `outbox`."""
    report = sent.fields
    message = EmailMessage()
    message["From"] = sent.from_addr
    message["To"] = report["to_addr"]
    message["Subject"] = f"{report['strategy']} on {report['casino']}, {report['table']}: {report['outcome']}"
    message["Date"] = formatdate(sent.sent_at, localtime=True)
    message.set_content("\n".join([
        f"{report['strategy']} on {report['casino']}, {report['table']}",
        "",
        f"Outcome: {report['outcome']}",
        f"Duration: {report['duration']}",
        f"Currency: {report['currency']}",
        f"Base unit: {report['base_unit']}",
        f"Initial balance: {report['initial_balance']}",
        f"Goal: {report['goal']}",
        f"Final balance: {report['balance']}",
    ]))
    content = bytes(message)
    outbox.mkdir(parents=True, exist_ok=True)
    number = len(list(outbox.glob("report-*.eml"))) + 1
    while True:
        path = outbox / f"report-{number:04d}.eml"
        try:
            # The name is taken only where it is free, in the same step as the check: an earlier report, or a
            # link put under the name, is never written over or through.
            with written_whole(path, "wb", replace=False) as file:
                file.write(content)
            return path
        except FileExistsError:
            number += 1


def _address(value: object, what: str) -> str:
    if not isinstance(value, str) or not _is_address(value):
        raise ValueError(f"{what} must be an e-mail address, not {value!r}")
    return value


@functools.lru_cache(maxsize=256)  # a session after another sends its report to the same addresses
def _is_address(text: str) -> bool:
    return re.fullmatch(r"[^@\s]+@[^@\s]+", parseaddr(text)[1]) is not None
