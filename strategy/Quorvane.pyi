# The Quorvane module's functions as the host calls them. The module carries no signatures of its own
# (its functions bind their arguments natively and have no documentation strings), so editors and type
# checkers read them here; tests/test_type_stubs.py holds this file to the built module.
#
# Left out on purpose: the modules it binds when imported (Spinwright, time, datetime, os, tk, messagebox,
# json, random, Live_Graph), which are its own working names, not something it offers.

from _typeshed import StrOrBytesPath
from collections.abc import Iterable, Mapping, Sequence
from typing import Any, Literal, TypeAlias, TypeVar

# Balances, stakes, goals and loss limits. The strategy computes with the interpreter's own arithmetic, so
# an int given stays an int wherever no rounding makes it a float.
_Money: TypeAlias = int | float
_EvenMoneyOption: TypeAlias = Literal[
    "Zephrant Red", "Zephrant Black", "Zephrant Even", "Zephrant Odd", "Zephrant Low", "Zephrant High"
]
_Value = TypeVar("_Value")

# Form data and result histories: one argument each, by position only.

# The decoded JSON document, or None when the file is empty.
def read_data_from_file(file_path: StrOrBytesPath, /) -> Any: ...

# (even-money option, dozen option, wait setting) as stored; None for a missing key.
def process_data(data: Mapping[str, Any], /) -> tuple[Any, Any, Any]: ...

# 1, 2 or 3; 0 for the zero and anything outside 1 to 36.
def get_dozen(result: _Money, /) -> int: ...

# The last nonzero value and the nearest differing nonzero value before it, in the order of `lst`.
def last_two_hit(lst: Sequence[_Value], /) -> list[_Value]: ...
def first_two_dozens(results: Iterable[_Money], /) -> list[int]: ...
def dozens_other_than_first(results: Iterable[_Money], /) -> list[int]: ...

# The follow selectors: each clicks the chance of the last nonzero result and returns that chance's numbers
# with its option value, or None when no chance can be told. On "Stake_us" they append to `results`.
def bet_on_last_color(
    casino: str, table: str, just_start: bool, result: int, results: list[int]
) -> tuple[list[int], Literal["Zephrant Red", "Zephrant Black"]] | None: ...
def bet_on_last_range(
    casino: str, table: str, just_start: bool, result: int, results: list[int]
) -> tuple[list[int], Literal["Zephrant Low", "Zephrant High"]] | None: ...
def bet_on_last_parity(
    casino: str, table: str, just_start: bool, result: int, results: list[int]
) -> tuple[list[int], Literal["Zephrant Even", "Zephrant Odd"]] | None: ...

# The scans return once their start signal is seen. `version` is the host's own value, handed back to its
# chip services unchanged; `option` is one of the six plain even-money options.
def scan_n_numbers(
    casino: str,
    table: str,
    currency: str,
    balance: _Money,
    initial_balance: _Money,
    version: object,
    option: str,
    scan_times: int,
    just_start: bool,
) -> None: ...
def scan_n_numbers_all_even_bets(
    casino: str,
    table: str,
    currency: str,
    balance: _Money,
    initial_balance: _Money,
    version: object,
    scan_times: int,
    just_start: bool,
) -> _EvenMoneyOption: ...

# The live run; returns when the run has ended. `number` 0 reads the options from the form data; a list
# [even-money option, dozen option, wait setting] is used as given.
def Quorvane_Strategy(
    casino: str,
    table: str,
    currency: str,
    base_unit: _Money,
    initial_balance: _Money,
    goal: _Money,
    max_loss: _Money,
    number: Literal[0] | list[str | int],
    to_addr: str,
    version: object,
    liveStats: bool,
) -> None: ...

# One simulated play: "yes" at the goal, "no" at the loss limit; None only when stakes are not positive.
def Quorvane_Simulator(
    base_unit: _Money, initial_balance: _Money, goal: _Money, max_loss: _Money
) -> Literal["yes", "no"] | None: ...

# The percentage of 10000 simulated plays that reach the goal; `username` is not used.
def Quorvane_Percentage(
    base_unit: _Money,
    initial_balance: _Money,
    goal: _Money,
    max_loss: _Money,
    username: str,
    already_checked: bool = False,
) -> float: ...

# (the host's chip value with the best estimate, as the host gave it; that estimate).
def Quorvane_Optimal_Base_Unit(
    casino: str, table: str, currency: str, initial_balance: _Money, goal: _Money, max_loss: _Money, username: str
) -> tuple[_Money, float]: ...
