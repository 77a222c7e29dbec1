"""The bottom line of a backtest, first in the terminal and at the top of the page: a few plain
sentences that answer the player's question for the ranking chosen. What every setting costs (the
wheel's share of every unit staked), the setting that costs least with its cost a session and an
hour, how often a session ends ahead against how often a long stretch of play does, the bankroll that
play needs, and whether any setting is told apart from the first once the choice among them is
allowed for. Each figure with its 95% interval, each claim only where the numbers hold it."""

import math

from ..figures.analysis import Analysis
from ..figures.comparison import RANKED_BY, Row
from ..figures.plan import PlanFigures
from ..figures.summary import Summary
from .plan_report import plan_text, too_few_text
from .report import interval_text, listed, money, percent, row_label, unplayed_sentence

SHARE_RANKING = "won"


def bottom_line(analysis: Analysis) -> list[str]:
    """The sentences, each a line of its own."""
    found = analysis.comparison
    first = found.first
    plan = analysis.plans.get(first.combination)
    sentences = [cost_sentence(analysis), first_sentence(analysis, first)]
    if first.summary.finished:
        sentences += [ahead_sentence(first.summary, plan), bankroll_sentence(first.summary, plan)]
    sentences += [apart_sentence(analysis), unplayed_sentence(analysis)]
    return [sentence for sentence in sentences if sentence]


def cost_sentence(analysis: Analysis) -> str:
    rows = analysis.comparison.rows
    kept = sorted(-row.compared.expected_return for row in rows if not math.isnan(row.compared.expected_return))
    played = len(analysis.summaries)
    settings = "The setting" if played == 1 else f"Every one of the {played} combinations"
    if not kept:
        return f"{settings} pays the house, but no session finished here to show it in money."
    least, most = percent(kept[0], 2), percent(kept[-1], 2)
    share = least if least == most else f"from {least} to {most}, by its mix of even-money and dozen bets,"
    return (f"{settings} pays the house: the wheel keeps {share} of every unit staked, and no progression changes "
            "that; it only changes how the loss comes.")


def first_sentence(analysis: Analysis, row: Row) -> str:
    summary = row.compared
    several = len(analysis.comparison.rows) > 1
    who = (f"By {RANKED_BY[analysis.comparison.rank_by]}, the best of the {len(analysis.comparison.rows)} is "
           f"{row_label(analysis, row)}" if several else "This setting")
    if not summary.finished:
        return f"{who}: no session of it finished, so there is no figure to give."
    won = (f"it won {interval_text(summary.shares['Won'], percent)} of its sessions, and "
           if analysis.comparison.rank_by == SHARE_RANKING else "")
    net = summary.net.mean.value
    return (f"{who}: {won}its net is {interval_text(summary.net.mean)} a session and "
            f"{interval_text(summary.net_per_hour)} an hour at the table, {'a gain' if net > 0 else 'a loss'}; the "
            f"wheel's edge alone takes {money(-summary.wheel_per_session.value)} a session and "
            f"{money(-summary.wheel_per_hour.value)} an hour.")


def ahead_sentence(summary: Summary, plan: PlanFigures | None) -> str | None:
    """How often a session ends ahead, against how often the player's plan does (or, with no plan to read,
    the longest run of sessions in a row)."""
    blocks = summary.repeated.blocks
    if not blocks:
        return None
    text = f"A session of it ends ahead {interval_text(blocks[0].ahead, percent)} of the time"
    if plan is not None and plan.plans:
        return (f"{text}, but over your plan ({plan_text(plan.plan)}, about {plan.held.mean:.0f} sessions) you "
                f"end ahead {interval_text(plan.ahead, percent)} of the time, with a net of "
                f"{interval_text(plan.net)} expected{_too_few(plan)}.")
    longest = blocks[-1]
    if longest.sessions == 1:
        return text + "; the sessions are too few to say how often a long stretch of play does."
    return (f"{text}, but {longest.sessions} sessions in a row (about {_hours(longest.seconds.value)} at the table) "
            f"end ahead only {interval_text(longest.ahead, percent)} of the time.")


def bankroll_sentence(summary: Summary, plan: PlanFigures | None) -> str | None:
    """The bankroll play needs: how often the player's runs out on the way, and what comes back in a row
    without running out in 95 cases of 100 takes."""
    blocks = summary.repeated.blocks
    longest = blocks[-1] if blocks and blocks[-1].sessions > 1 else None
    needed = (f"to come back {longest.sessions} times in a row without running out in 95 cases of 100 takes "
              f"{interval_text(longest.bankroll)}" if longest else None)
    if plan is not None and plan.plans:
        runs_out = (f"With {money(plan.plan.bankroll)} you run out of it on the way "
                    f"{interval_text(plan.runs_out, percent)} of the time, the bankroll falling with each "
                    "session's deepest point")
        return f"{runs_out}; {needed}." if needed else f"{runs_out}."
    return f"Play needs a bankroll beyond the session's: {needed}." if needed else None


def _too_few(plan: PlanFigures) -> str:
    note = too_few_text(plan)
    return f" ({note})" if note else ""


def apart_sentence(analysis: Analysis) -> str | None:
    found = analysis.comparison
    rows = len(found.rows)
    if rows < 2:
        return None
    measure = RANKED_BY[found.rank_by]
    judged = {number: difference for number, difference in found.differences.items()
              if not math.isnan(difference.p_adjusted)}
    if not judged:
        return (f"The sessions are too few to tell any setting apart from the first in {measure}: play more "
                "sessions before choosing.")
    apart = [row_label(analysis, row) for row in found.rows[1:]
             if row.combination in judged and judged[row.combination].told_apart]
    alike = [row_label(analysis, row) for row in found.rows[1:]
             if row.combination in judged and not judged[row.combination].told_apart]
    allowing = f"allowing for the first being picked as the best of {rows} (Holm's adjustment over every pair)"
    if not apart:
        return (f"None of the other {rows - 1} is told apart from it in {measure}, {allowing}: by these sessions "
                "any of them may do as well.")
    rest = f"; {listed(alike)} may do as well" if alike else ""
    return f"Told apart from it in {measure} (doing worse), {allowing}: {listed(apart)}{rest}."


def _hours(seconds: float) -> str:
    hours = seconds / 3600
    return f"{hours:.0f} hours" if hours >= 10 else f"{hours:.1f} hours"
