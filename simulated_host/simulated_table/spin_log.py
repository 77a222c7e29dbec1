"""Every spin of a session on record, from the table's own account: what came, what stood on
which area, what was paid and the player's balance after it, as `spins.csv`.

Amounts are exact decimals with two places. A spin the player only watched has no bet number and
no chips; `bet` counts the spins with chips on the table, the run's own spins.
"""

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


def read_spin_log(path: Path) -> list[dict[str, str]]:
    with path.open(encoding="utf-8", newline="") as file:
        return list(csv.DictReader(file))
