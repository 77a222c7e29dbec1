"""The summary of a session: the run's outcome and why it stopped, the table's ledger beside the
run's balance, the estimates with their intervals, and where everything the session kept is. A
session that Ctrl-C interrupted is summed up from what the table's ledger holds of it."""

import argparse
import textwrap
from collections.abc import Mapping
from dataclasses import dataclass
from decimal import Decimal
from pathlib import Path

import simulated_table as sim
from simulated_table.records import RUNS_FILE, SERIES_FILE

from . import interruption
from .estimate_cost import PLAYS
from .command_line import amount_text
from .sample_statistics import wilson_of_share
from .stop import RunLimits, next_stake, stop_reasons



@dataclass
class LiveRun:
    """A live run as the host kept it: its records, and the table it was played on."""

    table: sim.Table
    outcome: str
    spins: list  # the saved series: the run's spin numbers, then its balances
    balances: list
    seconds: float
    steps_asked: tuple  # the table's as the run ended, before any estimate asks it more (see session.stop)

    @property
    def balance(self) -> int | float:
        return self.balances[-1]


def odd_cent_dozen_bets(dozen_stakes: Mapping[tuple[int, ...], int], base_unit: int | float) -> int:
    """How many dozen bets had a stake of an odd number of cents, found by the chips that stood on
    each dozen (a table's `tally.dozen_stakes`: the stakes in cents on the dozens of a spin -> how
    many spins had them): half of such a stake, rounded to the cent, for each dozen stake the base
    unit reaches."""
    largest = sim.amount(max((max(stakes) for stakes in dozen_stakes), default=0))
    halves_of_odd_stakes = set()
    step = 0
    while (stake := round(2 * base_unit * sim.fibonacci(step), 2)) <= 2 * largest:
        if round(stake * 100) % 2:
            halves_of_odd_stakes.add(sim.in_cents(round(stake / 2, 2)))
        step += 1
    return sum(spins for stakes, spins in dozen_stakes.items() if halves_of_odd_stakes.intersection(stakes))


def ledger_lines(table: sim.Table, balance: int | float, base_unit: int | float,
                 initial_balance: int | float) -> list[str]:
    """The table's own count of the player's balance, and whether it agrees with the strategy's."""
    on_table = table.ledger.balance(initial_balance)
    apart = on_table - Decimal(str(balance))
    if not apart:
        return [f"{on_table:.2f} (agrees with the strategy's balance)"]
    lines = [f"{on_table:.2f} (differs from the strategy's balance by {apart:+.2f})"]
    if table.refused:
        lines.append(f"the table refused {len(table.refused)} click(s), first at spin {table.refused[0].spin}: "
                     f"{table.refused[0].reason}")
    odd = odd_cent_dozen_bets(table.tally.dozen_stakes, base_unit)
    if odd:
        within = "which explains it" if abs(apart) <= odd * Decimal("0.01") else "which does not explain all of it"
        lines += [f"{odd} dozen bet(s) had a stake of an odd number of cents, {within}:",
                  "a stake such as 0.05 cannot be halved: each dozen got chips for half of it rounded to the cent",
                  "(0.03), so the table took a cent more or less than the strategy charged, and paid three times",
                  "those chips on a win where the strategy adds 3/2 of its stake; each such bet may leave a cent"]
    return lines


def why_it_stopped(live_run: LiveRun, options: argparse.Namespace) -> list[str]:
    """The conditions of the run that failed, with the next stake the run had set."""
    stake = next_stake(live_run.steps_asked, options.base_unit, sim.fibonacci)
    limits = RunLimits.rounded(options.balance, options.goal, options.loss_limit,
                               live_run.table.limits["even money"])
    return stop_reasons(live_run.balance, stake, limits) or ["none of its conditions failed (see the table's ledger)"]


def confidence_interval(percentage: float, plays: int = PLAYS) -> tuple[float, float]:
    """The 95% Wilson score interval of a share of `plays` binomial draws, in percent."""
    share = wilson_of_share(percentage / 100, plays)
    return 100 * share.low, 100 * share.high


def interval(percentage: float) -> str:
    low, high = confidence_interval(percentage)
    return f"{low:.2f}% to {high:.2f}%"


def second_estimate_lines(base_unit: int | float, percentage: float,
                          candidates: list[tuple[int | float, float | None]]) -> list[str]:
    """When the run's own base unit is one of the chips the search estimates, the two figures for it
    differ: they are two independent estimates of one chance, and the summary says how they compare."""
    again = next((found for chip, found in candidates if chip == base_unit and found is not None), None)
    if again is None:
        return []
    low, high = confidence_interval(percentage)
    again_low, again_high = confidence_interval(again)
    if low <= again <= high and again_low <= percentage <= again_high:
        verdict = "each lies within the other's 95% interval, as two such estimates usually do"
    else:
        verdict = ("they lie outside each other's 95% interval, as two independent estimates of one chance do about "
                   "one time in six")
    return textwrap.wrap(
        f"The search below estimates base unit {amount_text(base_unit)} again: {again:.2f}% ({again_low:.2f}% to "
        f"{again_high:.2f}%), from {PLAYS} plays of its own (it draws on from where this estimate stopped). The two "
        f"are independent estimates of the same chance, and {verdict}.", width=96)


def why_not_estimated(chip: int | float, options: argparse.Namespace) -> str:
    for limit, name in ((options.goal, "goal"), (options.balance, "balance"), (options.loss_limit, "loss limit")):
        if chip > limit:
            return f"not estimated (above the {name})"
    return "not estimated"


def print_summary(options: argparse.Namespace, form: Path, live_run: LiveRun,
                  estimate: tuple[float, float] | str | None, search: tuple[tuple, list] | str | None) -> None:
    """The whole session's summary; an estimate that Ctrl-C stopped (None) or that its cost left unmade (why)
    is left out."""
    table = live_run.table
    print("\nSummary")
    print(f"   outcome:         {live_run.outcome}")
    first, *more = why_it_stopped(live_run, options)
    print(f"   why it stopped:  {first}")
    for line in more:
        print(f"                    and {line}")
    bets = len(table.bets_logged(options.balance))
    print(f"   spins:           {live_run.spins[-1]} played by the run ({bets} with chips on the table; the table "
          f"spun {table.spins_decided}): {time_at_the_table(table)} at the table in {live_run.seconds:.1f} s")
    print(f"   final balance:   {live_run.balance:.2f}")
    first, *explanation = ledger_lines(table, live_run.balance, options.base_unit, options.balance)
    print(f"   table's ledger:  {first}")
    for line in explanation:
        print(f"                    {line}")
    print(f"   form data:       {'consumed (the file is empty)' if form.stat().st_size == 0 else 'NOT consumed'}")
    print_estimates(options, estimate, search)
    records = table.records_folder
    print(f"   records:         {records / SERIES_FILE}, {records / RUNS_FILE}")
    print(f"   every spin:      {records / sim.SPIN_LOG_FILE}")
    print(f"   e-mail report:   {table.reports[-1]}")
    print(f"   chart:           {table.windows[-1].chart if table.windows else 'none (live statistics were off)'}")


def print_estimates(options: argparse.Namespace, estimate: tuple[float, float] | str | None,
                    search: tuple[tuple, list] | str | None) -> None:
    """An estimate that Ctrl-C stopped is None, one not made for its cost the reason why: either is left out."""
    if estimate is None or isinstance(estimate, str):
        print(f"   estimate:        {'not made (interrupted)' if estimate is None else f'not made: {estimate}'}")
    else:
        percentage, seconds = estimate
        print(f"   estimate:        {percentage:.2f}% of {PLAYS} simulated plays reach the goal "
              f"(95% confidence interval {interval(percentage)}; {seconds:.1f} s)")
    if search is None or isinstance(search, str):
        print(f"   best base unit:  {'not searched (interrupted)' if search is None else f'not searched: {search}'}")
        return
    (best_unit, best_percentage), candidates = search
    if not isinstance(estimate, str):
        for line in second_estimate_lines(options.base_unit, estimate[0], candidates):
            print(f"                    {line}")
    print(f"   best base unit:  {amount_text(best_unit)} ({best_percentage:.2f}%, 95% interval "
          f"{interval(best_percentage)})")
    for chip, found in candidates:
        shown = f"{found:.2f}%   ({interval(found)})" if found is not None else why_not_estimated(chip, options)
        mark = "   <- best" if chip == best_unit else ""
        print(f"      {amount_text(chip):>8}   {shown}{mark}")


def time_at_the_table(table: sim.Table) -> str:
    return sim.format_time(int(table.clock.time() - table.window.first_opening))


def print_interrupted_run(options: argparse.Namespace, table: sim.Table) -> Path:
    """What the table's ledger holds of a run that Ctrl-C interrupted, and the chart of its spins played.
    The run itself kept nothing: it saves its series and record, and sends its report, when it ends."""
    logged = table.bets_logged(options.balance)
    chart = sim.SessionChart.of_spins_played(
        "Quorvane", f"{table.casino}, {table.name}", "interrupted", logged, options.balance, table.chart_notes,
    ).draw(table.charts_folder / "spins_played.png")
    bets = len(logged)
    on_table = table.ledger.balance(options.balance)
    initial_balance = Decimal(repr(options.balance))
    undecided = table.standing_stake
    print(f"\nSummary of the spins played: the live run was interrupted ({interruption.cause()})")
    print(f"   outcome:         none: interrupted after {bets} spins of the run, before any of its conditions ended it")
    print(f"   spins:           {bets} played by the run (the table spun {table.spins_decided}): "
          f"{time_at_the_table(table)} at the table")
    print(f"   table's ledger:  {on_table:.2f} (from {initial_balance:.2f}: {on_table - initial_balance:+.2f})")
    if undecided:
        print(f"                    counting as staked the {undecided:.2f} in chips on the table's spin "
              f"{table.spins_decided + 1}, not decided yet: the table holds them")
    print(f"   every spin:      {table.records_folder / sim.SPIN_LOG_FILE}")
    print(f"   chart:           {chart} (the spins played)")
    print("   records:         none: the run saves its records and sends its report only when it ends by itself")
    return chart
