"""The table's own account of the money on it: every stake, every chip taken back, every payout."""

from dataclasses import dataclass
from decimal import Decimal

from .money import amount, decimal

# The kinds of movement that are the player's chips going onto the table or coming back off it.
CHIP_MOVES = ("stake", "undo")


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
    """The money moved, counted in cents as it moves; every movement is also kept as an `Entry`
    when `keep_entries` (a long session kept in memory for many sessions in a row need not)."""

    def __init__(self, keep_entries: bool = True) -> None:
        self.entries: list[Entry] = []
        self.keeps_entries = keep_entries
        self.net_cents = 0
        self.staked_cents = 0
        self.paid_back_cents = 0

    def record(self, spin: int, kind: str, area: str, cents: int) -> None:
        """`cents` seen from the player: a stake is negative, a payout positive."""
        self.net_cents += cents
        if kind in CHIP_MOVES:
            self.staked_cents -= cents
        else:
            self.paid_back_cents += cents
        if self.keeps_entries:
            self.entries.append(Entry(spin, kind, area, amount(cents)))

    @property
    def net(self) -> Decimal:
        """What the player won (positive) or lost (negative) at the table."""
        return amount(self.net_cents)

    @property
    def staked(self) -> Decimal:
        """The chips that stayed on the table and played."""
        return amount(self.staked_cents)

    @property
    def paid_back(self) -> Decimal:
        return amount(self.paid_back_cents)

    def balance(self, initial_balance: float) -> Decimal:
        """The player's balance by the table's account, from the balance the player started with."""
        return decimal(initial_balance, "initial balance") + self.net
