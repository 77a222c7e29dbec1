"""The table's own account of the money on it: every stake, every chip taken back, every payout."""

from dataclasses import dataclass
from decimal import Decimal

from .money import decimal


@dataclass(frozen=True)
class Entry:
    """One movement of money between the player and the table."""

    spin: int  # the spin of the session the money belongs to, 1 for the first
    kind: str  # "stake", "undo", "payout" or "la partage"
    area: str
    amount: Decimal  # seen from the player: a stake is negative, a payout positive


@dataclass(frozen=True)
class Refusal:
    """A click the table did not take: no money moved."""

    spin: int
    action: str  # the area clicked, or "undo"
    chip: Decimal | None
    reason: str


@dataclass(frozen=True)
class SpinRecord:
    """A spin of the session: its result and the chips that stood on it."""

    number: int
    result: int
    stakes: dict[str, Decimal]  # area -> chips standing on it when betting closed
    returned: Decimal  # everything paid back on this spin, winning stakes included


class Ledger:
    def __init__(self) -> None:
        self.entries: list[Entry] = []

    def record(self, spin: int, kind: str, area: str, amount: Decimal) -> None:
        self.entries.append(Entry(spin, kind, area, amount))

    @property
    def net(self) -> Decimal:
        """What the player won (positive) or lost (negative) at the table."""
        return sum((entry.amount for entry in self.entries), Decimal(0))

    @property
    def staked(self) -> Decimal:
        """The chips that stayed on the table and played."""
        return -sum((entry.amount for entry in self.entries if entry.kind in ("stake", "undo")), Decimal(0))

    @property
    def paid_back(self) -> Decimal:
        return sum((entry.amount for entry in self.entries if entry.kind in ("payout", "la partage")), Decimal(0))

    def balance(self, initial_balance: float) -> Decimal:
        """The player's balance by the table's account, from the balance the player started with."""
        return decimal(initial_balance, "initial balance") + self.net
