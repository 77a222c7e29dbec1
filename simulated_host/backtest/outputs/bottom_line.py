"""The bottom line of a backtest, first in the terminal and at the top of the page: a few plain
sentences that answer the player's question for the ranking chosen. What every setting costs (the
wheel's share of every unit staked), the setting that costs least with its cost a session and an
hour, how often a session ends ahead against how often a long stretch of play does, the bankroll that
play needs, and whether any setting is told apart from the first once the choice among them is
allowed for. Each figure with its 95% interval, each claim only where the numbers hold it."""

import math

from ..figures.analysis import Analysis
from ..figures.comparison import RANKED_BY, Row
from ..figures.summary import Summary
from .report import interval_text, listed, money, percent, row_label

SHARE_RANKING = "won"


def bottom_line(analysis: Analysis) -> list[str]:
    """The sentences, each a line of its own."""
    found = analysis.comparison
    first = found.first
    sentences = [cost_sentence(analysis), first_sentence(analysis, first)]
    if first.summary.finished:
        sentences += [sentence for sentence in (ahead_sentence(first.summary), bankroll_sentence(first.summary))
                      if sentence]
    sentences.append(apart_sentence(analysis))
    return [sentence for sentence in sentences if sentence]


def cost_sentence(analysis: Analysis) -> str:
    rows = analysis.comparison.rows
    kept = sorted(-row.compared.expected_return for row in rows if not math.isnan(row.compared.expected_return))
    settings = "The setting" if len(rows) == 1 else f"Every one of the {len(rows)} settings"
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


def ahead_sentence(summary: Summary) -> str | None:
    blocks = summary.repeated.blocks
    if not blocks:
        return None
    single, longest = blocks[0], blocks[-1]
    text = f"A session of it ends ahead {interval_text(single.ahead, percent)} of the time"
    if longest.sessions == 1:
        return text + "; the sessions are too few to say how often a long stretch of play does."
    return (f"{text}, but {longest.sessions} sessions in a row (about {_hours(longest.seconds.value)} at the table) "
            f"end ahead only {interval_text(longest.ahead, percent)} of the time.")


def bankroll_sentence(summary: Summary) -> str | None:
    blocks = summary.repeated.blocks
    if not blocks:
        return None
    longest = blocks[-1]
    return (f"Play needs a bankroll beyond the session's: to come back {longest.sessions} times in a row without "
            f"running out in 95 cases of 100 takes {interval_text(longest.bankroll)}.")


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
