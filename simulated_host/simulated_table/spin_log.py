"""Every spin of a session on record, from the table's own account: what came, what stood on
which area, what was paid and the player's balance after it, as `spins.csv`.

Amounts are exact decimals with two places. A spin the player only watched has no bet number and
no chips; `bet` counts the spins with chips on the table, the run's own spins.
"""

import contextlib
import csv
from collections.abc import Iterable
from dataclasses import dataclass
from decimal import Decimal
from pathlib import Path

from .ledger import Entry, SpinRecord
from .wheel import AREAS, RED, dozen_of
from .whole_file import written_whole

SPIN_LOG_FILE = "spins.csv"
SPIN_LOG_FIELDS = ("spin", "bet", "result", "colour", "dozen", *AREAS, "stake", "payout", "balance after")


def colour_of(result: int) -> str:
    return "green" if result == 0 else "red" if result in RED else "black"


@dataclass(frozen=True)
class LoggedSpin:
    """One spin as the log shows it."""

    spin: SpinRecord
    bet: int | None  # the spin's place among the spins with chips on the table
    balance_after: Decimal

    @property
    def stake(self) -> Decimal:
        return sum(self.spin.stakes.values(), Decimal(0))

    def row(self) -> dict[str, str]:
        result = self.spin.result
        return {
            "spin": str(self.spin.number),
            "bet": "" if self.bet is None else str(self.bet),
            "result": str(result),
            "colour": colour_of(result),
            "dozen": str(dozen_of(result)),
            **{area: f"{self.spin.stakes[area]:.2f}" if area in self.spin.stakes else "" for area in AREAS},
            "stake": f"{self.stake:.2f}",
            "payout": f"{self.spin.returned:.2f}",
            "balance after": f"{self.balance_after:.2f}",
        }


def logged_spins(spins: Iterable[SpinRecord], entries: Iterable[Entry], initial_balance: Decimal) -> list[LoggedSpin]:
    """The decided spins with the balance after each: the initial balance and every movement of money
    the ledger holds up to that spin, chips placed and taken back within it included."""
    moved: dict[int, Decimal] = {}
    for entry in entries:
        moved[entry.spin] = moved.get(entry.spin, Decimal(0)) + entry.amount
    logged, balance, bets = [], initial_balance, 0
    for spin in spins:
        balance += moved.get(spin.number, Decimal(0))
        bets += bool(spin.stakes)
        logged.append(LoggedSpin(spin, bets if spin.stakes else None, balance))
    return logged


def write_spin_log(path: Path, logged: Iterable[LoggedSpin]) -> Path:
    path.parent.mkdir(parents=True, exist_ok=True)
    with written_whole(path, newline="") as file:
        writer = csv.DictWriter(file, SPIN_LOG_FIELDS)
        writer.writeheader()
        writer.writerows(spin.row() for spin in logged)
    return path


class StreamedSpinLog:
    """`spins.csv` written as the spins are decided, for a session whose table keeps no spins: each row goes
    into a temporary file beside it as its spin is decided, and the file takes its name, whole, when the
    log is finished (by the end of the session or an interruption alike). In memory it keeps the logged
    spins with chips on them, all that the session's chart and summary read, so that watching a million
    spins for a start signal costs the disk, not the memory."""

    def __init__(self, path: Path, initial_balance: Decimal) -> None:
        path.parent.mkdir(parents=True, exist_ok=True)
        self.path = path
        self.balance = initial_balance
        self.bets: list[LoggedSpin] = []
        self._open = contextlib.ExitStack()
        self._writer = csv.DictWriter(self._open.enter_context(written_whole(path, newline="")), SPIN_LOG_FIELDS)
        self._writer.writeheader()

    def __call__(self, spin: SpinRecord) -> None:
        self.balance += spin.returned - sum(spin.stakes.values(), Decimal(0))
        logged = LoggedSpin(spin, len(self.bets) + 1 if spin.stakes else None, self.balance)
        if spin.stakes:
            self.bets.append(logged)
        try:
            self._writer.writerow(logged.row())
        except OSError as error:  # the file is thrown away, and the error names it (WriteError)
            self._open.__exit__(type(error), error, error.__traceback__)
            raise

    def finish(self) -> Path:
        """Gives the file its name (once; later calls change nothing)."""
        self._open.close()
        return self.path


def read_spin_log(path: Path) -> list[dict[str, str]]:
    with path.open(encoding="utf-8", newline="") as file:
        return list(csv.DictReader(file))
