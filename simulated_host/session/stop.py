"""Why a live run stopped, in words and numbers.

The run stops before a pass when one of its three conditions fails, tested in this order: the
next stake would take the balance below the loss limit, the goal is reached, the next stake is
above the table's even-money limit. The next stake is never shown to the host, so it is worked
out here from the bets on the table by the run's progression: an even-money loss climbs one
Fibonacci step, an even-money win after losses makes the next bet a dozen bet of twice the step's
stake, and a dozen bet resets the progression (win) or climbs one step more (loss).
"""

from collections.abc import Callable, Sequence
from dataclasses import dataclass

from simulated_table import AREAS, SpinRecord, dozen_of


def is_dozen_bet(bet: SpinRecord) -> bool:
    return any(AREAS[area].returns == 3 for area in bet.stakes)


def won(bet: SpinRecord) -> bool:
    if is_dozen_bet(bet):
        return any(dozen_of(bet.result) == int(area[-1]) for area in bet.stakes)
    return any(bet.result in AREAS[area].numbers for area in bet.stakes)


def progression_stakes(bets: Sequence[SpinRecord], base_unit: int | float,
                       fibonacci: Callable[[int], int]) -> list[int | float]:
    """The stake the run set for each of its bets, then the stake it had set for the next one, with the
    run's own arithmetic (each stake rounded to the cent from the unrounded base unit)."""
    step, stake = 0, round(base_unit, 2)
    stakes = [stake]
    for bet in bets:
        if not is_dozen_bet(bet) and won(bet):
            if step:
                stake = round(2 * base_unit * fibonacci(step), 2)
        else:
            step = 0 if won(bet) else step + 1
            stake = round(base_unit * fibonacci(step), 2)
        stakes.append(stake)
    return stakes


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


def stop_reasons(balance: int | float, next_stake: int | float, limits: RunLimits) -> list[str]:
    """Each of the run's conditions that no longer held when it stopped, in the order the run tests them."""
    floor = limits.initial_balance - limits.loss_limit
    target = limits.initial_balance + limits.goal
    reasons = []
    if not balance >= floor + next_stake:
        reasons.append(f"the next stake of {next_stake:.2f} would pass the loss limit: the balance {balance:.2f} "
                       f"less {next_stake:.2f} is {balance - next_stake:.2f}, below {floor:.2f} (the initial "
                       f"balance {limits.initial_balance:.2f} less the loss limit {limits.loss_limit:.2f})")
    if not balance < target:
        reasons.append(f"the goal is reached: the balance {balance:.2f} is at least {target:.2f} (the initial "
                       f"balance {limits.initial_balance:.2f} plus the goal {limits.goal:.2f})")
    if not next_stake <= limits.table_limit:
        reasons.append(f"the next stake of {next_stake:.2f} is above the table's limit of {limits.table_limit:.2f} "
                       "on an even-money chance, which the run applies to its dozen stakes too")
    return reasons
