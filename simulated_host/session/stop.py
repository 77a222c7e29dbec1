"""Why a live run stopped, in words and numbers.

The run stops before a pass when one of its three conditions fails, tested in this order: the
next stake would take the balance below the loss limit, the goal is reached, the next stake is
above the table's even-money limit. The next stake is never shown to the host, so it is worked
out here by the run's progression: an even-money loss climbs one Fibonacci step, an even-money
win after losses makes the next bet a dozen bet of twice the step's stake, and a dozen bet resets
the progression (win) or climbs one step more (loss).

Each settlement that moves the stake asks the host for the multiplier of the step the run is then
at (`fibonacci(step)`): a loss for the step it climbed to, a dozen bet for 0 or the step above, an
even-money win after losses for the step it stays at. So the last step asked is the run's step,
and the same step asked twice in a row is an even-money win after losses: a dozen bet is due. The
table keeps the last two steps asked (`Table.steps_asked`), which tell the next stake exactly,
whatever the table did with the chips.
"""

import enum
from collections.abc import Callable
from dataclasses import dataclass


def next_stake(steps_asked: tuple[int | None, int | None], base_unit: int | float,
               fibonacci: Callable[[int], int]) -> int | float:
    """The stake the run had set for its next bet when it stopped, from the last two steps it asked the
    multiplier of (None where it asked fewer), with the run's own arithmetic."""
    previous, last = steps_asked
    if last:
        multiplier = fibonacci(last)
        return round(2 * base_unit * multiplier, 2) if previous == last else round(base_unit * multiplier, 2)
    return round(base_unit, 2)  # step 0, the stake the run begins with


@dataclass(frozen=True)
class RunLimits:
    """The run's limits as it rounds them, and the table's even-money limit (which caps dozen stakes too)."""

    initial_balance: int | float
    goal: int | float
    loss_limit: int | float
    table_limit: int | float

    @classmethod
    def rounded(cls, initial_balance: int | float, goal: int | float, loss_limit: int | float,
                table_limit: int | float) -> "RunLimits":
        return cls(round(initial_balance, 2), round(goal, 2), round(loss_limit, 2), table_limit)


class Stop(enum.StrEnum):
    """The condition of the run that stopped it: the first that failed, in the order the run tests them."""

    LOSS_LIMIT = "loss limit"
    GOAL = "goal"
    TABLE_LIMIT = "even-money limit"


def failed_conditions(balance: int | float, next_stake: int | float, limits: RunLimits) -> list[Stop]:
    """Each of the run's conditions that no longer holds, in the order the run tests them; the first stopped it."""
    failed = []
    if not balance >= (limits.initial_balance - limits.loss_limit) + next_stake:
        failed.append(Stop.LOSS_LIMIT)
    if not balance < limits.initial_balance + limits.goal:
        failed.append(Stop.GOAL)
    if not next_stake <= limits.table_limit:
        failed.append(Stop.TABLE_LIMIT)
    return failed


def stop_reasons(balance: int | float, next_stake: int | float, limits: RunLimits) -> list[str]:
    """Each of the run's conditions that no longer held when it stopped, in the order the run tests them."""
    floor = limits.initial_balance - limits.loss_limit
    target = limits.initial_balance + limits.goal
    failed = failed_conditions(balance, next_stake, limits)
    reasons = []
    if Stop.LOSS_LIMIT in failed:
        reasons.append(f"the next stake of {next_stake:.2f} would pass the loss limit: the balance {balance:.2f} "
                       f"less {next_stake:.2f} is {balance - next_stake:.2f}, below {floor:.2f} (the initial "
                       f"balance {limits.initial_balance:.2f} less the loss limit {limits.loss_limit:.2f})")
    if Stop.GOAL in failed:
        reasons.append(f"the goal is reached: the balance {balance:.2f} is at least {target:.2f} (the initial "
                       f"balance {limits.initial_balance:.2f} plus the goal {limits.goal:.2f})")
    if Stop.TABLE_LIMIT in failed:
        reasons.append(f"the next stake of {next_stake:.2f} is above the table's limit of {limits.table_limit:.2f} "
                       "on an even-money chance, which the run applies to its dozen stakes too")
    return reasons
