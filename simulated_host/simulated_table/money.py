"""Money on the table: exact amounts in whole cents, and the chips that make up a stake."""

import functools
import math
from collections.abc import Sequence
from decimal import Decimal, InvalidOperation

CENT = Decimal("0.01")
# The types of the amounts a player's arithmetic gives, looked up in one step on the hot paths (their
# subclasses, and anything else, take the paths that check them).
PLAIN_NUMBERS = frozenset({int, float})


def decimal(value: object, what: str = "amount") -> Decimal:
    """A number as a decimal. A float is read by its shortest text, so the 0.1 that a player's
    arithmetic produced is 0.1 on the table."""
    if isinstance(value, bool) or not isinstance(value, (int, float, Decimal)):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    return Decimal(repr(value)) if isinstance(value, float) else Decimal(value)


def money(value: object, what: str = "amount") -> Decimal:
    """An amount of money on the table: a number of whole cents."""
    amount = decimal(value, what)
    try:
        whole_cents = amount.is_finite() and amount == amount.quantize(CENT)
    except InvalidOperation:  # too many digits to hold in cents
        whole_cents = False
    if not whole_cents:
        raise ValueError(f"{what} {value!r} is not a whole number of cents")
    return amount


def cents(amount: Decimal) -> int:
    return int(amount / CENT)


def in_cents(value: object, what: str = "amount") -> int:
    """An amount of money (see `money`) as its whole number of cents: the table's own unit."""
    return cents(money(value, what))


def amount(whole_cents: int) -> Decimal:
    """Cents as an exact amount, written as short as it goes: 10 cents are 0.1, 100 cents are 1."""
    return Decimal(whole_cents) / 100


def best_combination(amount: object, chips: Sequence) -> dict:
    """The chips that make up `amount` exactly, largest chips first: chip value (as offered) -> count.

    Each chip is taken as often as it fits; only when the rest cannot be made from the smaller
    chips is one fewer taken (with chips of 0.25 and 0.1, 0.3 is three chips of 0.1).
    """
    if isinstance(amount, (int, float)) and not isinstance(amount, bool) and isinstance(chips, tuple):
        # A progression asks for the same few stakes over and over, session after session.
        return dict(_remembered_combination(amount, chips))
    return _combination(amount, chips)


@functools.lru_cache(maxsize=4096)
def _remembered_combination(amount: int | float, chips: tuple) -> dict:
    return _combination(amount, chips)


def _combination(amount: object, chips: Sequence) -> dict:
    stake = money(amount)
    if stake <= 0:
        raise ValueError(f"a stake must be positive, not {amount!r}")
    offered = sorted(((cents(money(chip, "chip")), chip) for chip in chips), key=lambda pair: pair[0], reverse=True)
    values = [value for value, _ in offered]
    counts = _decompose(cents(stake), values) if cents(stake) % math.gcd(*values) == 0 else None
    if counts is None:
        raise ValueError(f"the chips {list(chips)} cannot make a stake of {amount!r} exactly")
    return {chip: count for (_, chip), count in zip(offered, counts) if count}


def _decompose(rest: int, values: list[int]) -> list[int] | None:
    if not values:
        return [] if rest == 0 else None
    largest, smaller = values[0], values[1:]
    for count in range(rest // largest, -1, -1):
        counts = _decompose(rest - count * largest, smaller)
        if counts is not None:
            return [count, *counts]
    return None
