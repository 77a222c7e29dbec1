"""The three estimators written as plain Python: what a user would otherwise run.

The benchmark times `Quorvane` against it, and the tests check that `Quorvane` gives the same
answers, the same host calls and the same generator state. Like `Quorvane`, it reads
`Spinwright` and `random` from its own module namespace at every use (bind a host with
`python_estimators.Spinwright = ...`), draws each result with `random.choice(range(37))`, and
finds `Quorvane_Simulator` and `Quorvane_Percentage` in its namespace at every call.
"""

import random

Spinwright = None  # the host module, bound by whoever uses this rendering


def Quorvane_Simulator(base_unit, initial_balance, goal, max_loss):
    first_dozen = list(range(1, 13))
    second_dozen = list(range(13, 25))
    red = [1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36]

    given = initial_balance, goal, max_loss
    initial_balance = round(initial_balance, 2)
    goal = round(goal, 2)
    max_loss = round(max_loss, 2)
    if base_unit <= 0:
        raise ValueError(f"base_unit must be greater than 0, got {base_unit!r}")
    balance = initial_balance
    step = 0
    on_red = True
    on_dozens = False

    while balance >= initial_balance - max_loss and balance < initial_balance + goal:
        if on_red:
            bet_amount = round(base_unit * multiplier(step), 2)
            if balance - bet_amount < initial_balance - max_loss:
                break
            balance = round(balance - round(bet_amount, 2), 2)
        if on_dozens:
            bet_amount = 2 * base_unit * multiplier(step)
            if balance - bet_amount < initial_balance - max_loss:
                break
            balance = round(balance - round(bet_amount, 2), 2)

        result = random.choice(range(37))

        if result in red and on_red and step == 0:
            balance = round(balance + 2 * base_unit, 2)
        elif result not in red and on_red:
            step += 1
        elif result in red and on_red and step > 0:
            on_red = False
            on_dozens = True
            balance = round(balance + 2 * base_unit * multiplier(step), 2)
        elif result not in first_dozen and result not in second_dozen and on_dozens:
            step += 1
            on_red = True
            on_dozens = False
        elif (result in first_dozen or result in second_dozen) and on_dozens:
            on_red = True
            on_dozens = False
            balance = round(balance + 3 * base_unit * multiplier(step), 2)
            step = 0

    if balance >= initial_balance + goal:
        return "yes"
    if "bet_amount" not in locals():
        if max_loss < 0:
            raise ValueError(f"max_loss must not be negative, got {given[2]!r}")
        raise ValueError("no bet can be placed with initial_balance {!r}, goal {!r} and max_loss {!r}".format(*given))
    if balance - bet_amount < initial_balance - max_loss:
        return "no"
    return None


def multiplier(step):
    value = Spinwright.fibonacci(step)
    if value <= 0:
        raise ValueError(f"Spinwright.fibonacci({step}) returned {value!r}, "
                         "but a stake multiplier must be greater than 0")
    return value


def Quorvane_Percentage(base_unit, initial_balance, goal, max_loss, username, already_checked=False):
    if not already_checked:
        print("Please wait while calculating the probability ...")
    result = 0
    repetition = 10000
    for _ in range(repetition):
        if Quorvane_Simulator(base_unit, initial_balance, goal, max_loss) == "yes":
            result += 1
    return result * 100 / repetition


def Quorvane_Optimal_Base_Unit(casino, table, currency, initial_balance, goal, max_loss, username):
    print("Please wait while calculating the optimal base unit ...")
    percentages = []
    base_units = Spinwright.get_base_units(casino, table, currency)
    for base_unit in base_units:
        if base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss and base_unit > 0:
            percentages.append(Quorvane_Percentage(base_unit, initial_balance, goal, max_loss, username, True))
        else:
            percentages.append(0.0)
    max_percentage = max(percentages)
    index = percentages.index(max_percentage)
    return base_units[index], max_percentage
