"""The plug-in's own estimate beside the backtest, and what the estimate leaves out.

`Quorvane_Percentage` plays a simplified game: red, then dozens 1 and 2, on a fair single-zero
wheel, with no la partage refund, no table limit, no start signal, no follow option and unrounded
dozen stakes. On a fair wheel most of that changes only which spins are bet, not the odds; what
does change them is named for the settings at hand.
"""

import contextlib
import functools
import math
import random
import sys
from collections.abc import Sequence
from dataclasses import dataclass

from session.estimate_cost import PLAYS, EstimateCost, counted_plays, estimate_cost
from session.sample_statistics import LEVEL, Interval, holm, two_sided_p, wilson
from session.stop import Stop

from ..play.progress import Progress
from ..play.settings import Settings
from .summary import Summary
SIMPLIFIED_GAME = ("red, then dozens 1 and 2, on a fair single-zero wheel, with no la partage refund, no table "
                   "limit, no start signal, no follow option and unrounded dozen stakes")


@dataclass(frozen=True)
class Estimate:
    share: Interval  # of the plays that reached the goal

    @property
    def percentage(self) -> float:
        return 100 * self.share.value


def cost(settings: Settings) -> EstimateCost:
    return _cost_of_money(*money(settings))


_cost_of_money = functools.cache(estimate_cost)  # combinations share their money settings


def refusals(combinations: Sequence[Settings]) -> list[str]:
    """Why the estimate is not made for some of these settings, once for each set of money settings: its
    plays would take longer than an estimate may, which is known before it starts."""
    beyond = {money(settings): cost(settings) for settings in combinations}
    return [found.refusal() for found in beyond.values() if not found.within_reason]


def money(settings: Settings) -> tuple:
    return settings.base_unit, settings.balance, settings.goal, settings.loss_limit


def estimate(settings: Settings, seed: int) -> Estimate | None:
    """`Quorvane_Percentage` for the settings' money, its draws seeded with `seed`; the interpreter's
    shared generator, which the estimate draws from, is left as it was. None where its cost is beyond
    reason (see `refusals`); a long one says its cost and shows its progress, play by play."""
    import Quorvane

    found = cost(settings)
    if not found.within_reason:
        return None
    progress = None
    if found.long:
        print(f"   {found.told()}", file=sys.stderr, flush=True)
        progress = Progress(PLAYS, unit="play")
    saved = random.getstate()
    try:
        Quorvane.random.seed(seed)
        with counted_plays(Quorvane, progress) if progress else contextlib.nullcontext():
            percentage = Quorvane.Quorvane_Percentage(settings.base_unit, settings.balance, settings.goal,
                                                      settings.loss_limit, "backtest", True)
    finally:
        random.setstate(saved)
        if progress is not None:
            progress.close()
    return Estimate(wilson(round(percentage * PLAYS / 100), PLAYS))


def left_out(settings: Settings, summary: Summary, replayed: bool) -> list[str]:
    """What, of these settings and this backtest, the estimate's simplified game does not play."""
    missing = []
    if replayed:
        missing.append("the recorded spins, which it replaces by a fair wheel")
    if settings.la_partage:
        missing.append(f"the la partage refund of {settings.table}, which halves the house edge on even-money bets")
    stopped = summary.stops[Stop.TABLE_LIMIT]
    if stopped:
        missing.append(f"the table's even-money limit, which stopped {stopped} session(s) here")
    account = summary.account
    refused = account.refused_dozen_chips + account.refused_even_chips
    if refused:
        missing.append(f"the table's stake limits, which refused {refused} chip(s) here that the run counted as "
                       "played")
    if round(settings.base_unit, 2) != settings.base_unit:
        missing.append("the rounding of stakes to the cent, which a base unit with a fraction of a cent brings in")
    return missing


@dataclass(frozen=True)
class EstimateCheck:
    """The estimate against a row's share of won sessions: the difference's p-value, adjusted over the rows
    checked (Holm), and whether they differ beyond chance after it."""

    p_adjusted: float
    differs: bool
    rows: int  # the rows checked, which the adjustment allows for
    picked: bool  # the row came first of several: picked after the fact, as the best by these very sessions


def difference_p(estimate_: Estimate, summary: Summary) -> float:
    """The chance of a difference at least this large between the backtest's share of won sessions and the
    estimate's share of plays that reached the goal, were the two the same chance: the two-proportion test,
    its error from the pooled share (as the Wilson interval's, honest for few sessions and near 0% or 100%)."""
    if not summary.finished:
        return math.nan
    won, sessions = summary.outcomes["Won"], summary.sessions
    reached = round(estimate_.share.value * PLAYS)
    pooled = (won + reached) / (sessions + PLAYS)
    error = math.sqrt(pooled * (1 - pooled) * (1 / sessions + 1 / PLAYS))
    return two_sided_p(won / sessions - reached / PLAYS, error)


def estimate_checks(checked: Sequence[tuple[int, Estimate, Summary]]) -> dict[int, EstimateCheck]:
    """Each (combination, estimate, summary), ranked first to last, checked with Holm's adjustment over them
    all: the chance of any false "disagrees" stays within 5%, whichever row was picked first."""
    adjusted = holm([difference_p(estimate_, summary) for _, estimate_, summary in checked])
    return {combination: EstimateCheck(p, not math.isnan(p) and p < LEVEL, len(checked),
                                       index == 0 and len(checked) > 1)
            for index, ((combination, _, _), p) in enumerate(zip(checked, adjusted))}


def judgement(estimate_: Estimate, summary: Summary, replayed: bool, check: EstimateCheck | None = None) -> str | None:
    """Whether the estimate agrees with the backtest's share of won sessions (`check`, or the row checked
    alone) and, when it does not, what the estimate leaves out; None where no session finished, so there
    is nothing to judge by."""
    if not summary.finished:
        return None
    check = check or estimate_checks([(summary.combination, estimate_, summary)])[summary.combination]
    won = summary.shares["Won"]
    over = (f"; adjusted p {check.p_adjusted:.3f}, Holm's adjustment over the {check.rows} rows checked"
            + (f", since this row came first of {check.rows}, picked after the fact" if check.picked else "")
            if check.rows > 1 else f"; p {check.p_adjusted:.3f}")
    shown = f"the backtest's {100 * won.value:.2f}% won (95% interval {100 * won.low:.2f}% to {100 * won.high:.2f}%"
    if not check.differs:
        return f"agrees with {shown}) within chance{over}."
    missing = left_out(summary.settings, summary, replayed)
    because = f" It leaves out {_and(missing)}." if missing else " Nothing in these settings explains it."
    return f"disagrees with {shown}{over}).{because}"


def estimate_text(estimate_: Estimate) -> str:
    return (f"{estimate_.percentage:.2f}% (95% interval {100 * estimate_.share.low:.2f}% to "
            f"{100 * estimate_.share.high:.2f}%)")


NOT_JUDGED = "not compared: no session of the backtest finished"


def verdict(estimate_: Estimate, summary: Summary, replayed: bool, check: EstimateCheck | None = None) -> str:
    """The estimate and the judgement, for a row of a report that says once what the estimate plays."""
    found = judgement(estimate_, summary, replayed, check)
    return f"{estimate_text(estimate_)}: {found}" if found else f"{estimate_text(estimate_)}; {NOT_JUDGED}"


def comparison(estimate_: Estimate, summary: Summary, replayed: bool, check: EstimateCheck | None = None) -> str:
    """The estimate as one plain sentence that also says what its simplified game is."""
    found = judgement(estimate_, summary, replayed, check)
    return (f"The plug-in's estimate, {estimate_text(estimate_)}, plays a simplified game: {SIMPLIFIED_GAME}. "
            + (f"Here it {found}" if found else f"It is {NOT_JUDGED}."))


def _and(items: list[str]) -> str:
    return items[0] if len(items) == 1 else f"{'; '.join(items[:-1])}; and {items[-1]}"
