"""The words and the terminal's view of a backtest: the comparison table, the first combination's
details and the notes a careful reader needs beside them. The same sentences go into report.html."""

import math
from collections.abc import Callable, Sequence
from fractions import Fraction

from session.command_line import amount_text
from session.sample_statistics import Interval, wilson
from session.stop import Stop

from ..figures.analysis import Analysis
from ..figures.comparison import RANKED_BY, Comparison, Difference, Row
from ..figures.estimate import Estimate, EstimateCheck, comparison, verdict
from ..figures.ledger_account import LedgerAccount
from ..figures.repeated_play import FEWEST_BLOCKS, RepeatedPlay
from ..figures.summary import Summary
from ..play.settings import Settings, varying

MODELS = ("every session plays the plug-in's own Quorvane_Strategy, unchanged, on a simulated table of its own: a "
          "fair single-zero wheel (or the recorded spins), the table's rhythm of 35 seconds a spin, its chips and "
          "stake limits, la partage where the table has it")
LEAVES_OUT = ("a real table's faults, delays and misread results, the host's own pauses, a player who stops early or "
              "changes the settings, and a biased wheel (unless a recording holds one)")
EDGE = ("no progression changes what the wheel keeps of every unit staked: the return per unit staked stays at the "
        "wheel's figure, whatever the share of won sessions")
MONEY_SOURCE = ("every amount is the money the table's ledger moved (what it took and paid); the run's own count of "
                "its balance is the check of it")
# What each outcome of a session means: by the money the table's ledger moved, and what stopped the run.
OUTCOME_MEANINGS = {
    "Won": "the table's net reached the goal",
    "Lost": "the run stopped because its next stake would have taken its balance below the loss limit (the initial "
            "balance less the loss limit), and the table's net is neither the goal nor nothing",
    "Table Limit": "the run stopped because its next stake was above the table's even-money limit, with the table's "
                   "net wherever the progression had left it (neither the goal nor nothing)",
    "Tied": "the session stopped (by the loss limit or the table's even-money limit) with the table's net at exactly "
            "nothing",
    "Short of Goal": "the run stopped at its goal by its own count, but the table's net never reached it: the table "
                     "had refused chips over a stake limit that the run counted as played, or a dozen stake of an odd "
                     "number of cents left the two a cent apart",
    "unfinished": "a recording ran out of results in the middle of the session; its figures cover the spins it "
                  "played, and it is counted apart, never won or lost",
}
# The outcome the run itself reported, which sessions.csv keeps beside the table's.
RUN_OUTCOME = ("the outcome the plug-in itself reported (run_outcome in sessions.csv), by its own count of its "
               "balance; it differs from the table's only where the table's ledger and the run disagree")
# One short explanation of each figure, for report.html and summary.json.
FIGURES = {
    "outcomes": "the share of sessions that ended each way, with its 95% Wilson interval (honest near 0% and "
                "100%)",
    "net a session": "the final balance minus the initial balance, by the table's ledger: its mean with a 95% "
                     "interval (normal approximation), median, 5th and 95th percentiles, best and worst",
    "net an hour": "all the sessions' net over all their time at the table, in hours, at the table's rhythm (35 "
                   "seconds a spin, watched spins included): the loss rate casinos rate play by; its 95% interval "
                   "by the delta method, as a ratio of two means",
    "house edge": "the wheel's expectation: what it keeps, on average, of the money staked (1/37 of every unit; "
                  "1/74 on even-money chances at la partage tables), in money a session and an hour. A row's mean "
                  "net differs from it by chance alone",
    "return per unit staked": "all the sessions' net over all their turnover, with its 95% interval (delta method), "
                              "beside the wheel's figure for the same mix of even-money and dozen stakes",
    "time at the table": "the spins of a session at the table's rhythm, watched spins included, with the mean's "
                         "95% interval",
    "largest stake": "the most money on the table on one spin, and how often the even-money limit stopped a session",
    "deepest drawdown": "the largest fall of the balance from its highest point before it, within a session",
    "vs #1": "in the measure the rows are ranked by (--rank-by: net a session, net an hour, or the share of won "
             "sessions), the mean over the tables both played of the session-by-session difference between the row "
             "and row 1 (negative: the row does worse), with its 95% interval; 'apart' when Holm's adjustment over "
             "every pair of rows still finds it beyond chance. The page gives the differences in the other "
             "measures too",
    "repeated play": "the finished sessions cut into consecutive blocks of 1, 10, 30 and 100 (no model): where the "
                     "cumulative net of a block ends (median, 5th and 95th percentiles, each with a distribution-free "
                     "95% interval), the share of blocks that end ahead (Wilson interval), and the expectation, the "
                     "mean net times the block's length; and how long such a block lasts at the table, the mean time "
                     "of a session times the block's length: a hundred sessions may be a few hours of play at one "
                     "setting and days at another, so compare settings over the same time in your plan. An interval "
                     "that reads 'or more' or 'at most' is open on that side: the blocks are too few to bound the "
                     "percentile there, and it may lie beyond every value seen",
    "bankroll for 95%": "the deepest the cumulative net of a block fell below its start, within its sessions too, "
                        "that 95% of blocks stayed above: the money a player needs to come back that many times "
                        "without running out, in 95 cases of 100",
    "table's ledger": "how the table's account of the money stands against the run's own count; each disagreement "
                      "explained in amounts",
    "estimate": "the plug-in's own Quorvane_Percentage for the same money settings, beside the share of won "
                "sessions",
}
OUTCOME_COLUMNS = {"Won": "won", "Lost": "lost", "Table Limit": "limit", "Tied": "tied", "Short of Goal": "short",
                   "unfinished": "unfin."}


# --- numbers -----------------------------------------------------------------------------------------

def money(value: float) -> str:
    return "n/a" if math.isnan(value) else _unsigned_zero(f"{value:.2f}")


def percent(value: float, digits: int = 1) -> str:
    return "n/a" if math.isnan(value) else _unsigned_zero(f"{100 * value:.{digits}f}") + "%"


def _unsigned_zero(shown: str) -> str:
    """A figure that rounds to zero shows no sign: "0.00", never "-0.00"."""
    return shown[1:] if shown.startswith("-") and not shown.strip("-0.") else shown


def outcome_percents(outcomes: dict[str, int], digits: int = 1) -> dict[str, str]:
    """Each outcome's share of the sessions as a percentage to `digits` decimals, rounded so that they add up
    to 100 exactly (the largest remainders round up): 78.5% and 21.5%, never 78.5% and 21.6%."""
    total = sum(outcomes.values())
    if not total:
        return {name: "n/a" for name in outcomes}
    scale = 100 * 10 ** digits
    exact = {name: Fraction(count * scale, total) for name, count in outcomes.items()}
    units = {name: math.floor(share) for name, share in exact.items()}
    short = scale - sum(units.values())
    for name in sorted(exact, key=lambda name: exact[name] - units[name], reverse=True)[:short]:
        units[name] += 1
    return {name: f"{unit / 10 ** digits:.{digits}f}%" for name, unit in units.items()}


def interval_text(interval: Interval, show: Callable[[float], str] = money) -> str:
    if math.isnan(interval.value):
        return "n/a"
    if math.isnan(interval.low) and math.isnan(interval.high):
        return f"{show(interval.value)} (no interval)"
    open_side = math.isnan(interval.low) or math.isnan(interval.high)
    return (f"{show(interval.value)} (95% {bounds_text(interval.low, interval.high, show)}"
            f"{': too few to close the interval' if open_side else ''})")


def bounds_text(low: float, high: float, show: Callable[[float], str] = money) -> str:
    """An interval's bounds. A bound the sample is too small to give (a high percentile of a few
    blocks) leaves the interval open on that side: the truth may lie beyond every value seen."""
    if math.isnan(high):
        return f"{show(low)} or more"
    if math.isnan(low):
        return f"at most {show(high)}"
    return f"{show(low)} to {show(high)}"


def plus_minus(interval: Interval, show: Callable[[float], str] = money) -> str:
    """A symmetric interval as its value and half-width: `-4.68 ± 7.65`."""
    if math.isnan(interval.value):
        return "n/a"
    if math.isnan(interval.low):
        return f"{show(interval.value)} ± ?"
    return f"{show(interval.value)} ± {show((interval.high - interval.low) / 2)}"


def duration(seconds: float) -> str:
    if math.isnan(seconds):
        return "n/a"
    minutes, second = divmod(int(round(seconds)), 60)
    hours, minute = divmod(minutes, 60)
    return f"{hours}:{minute:02d}:{second:02d}"


# --- names -------------------------------------------------------------------------------------------

def label(settings: Settings, names: Sequence[str]) -> str:
    """A combination by the settings that tell it from the others."""
    shown = []
    for name in names:
        value = getattr(settings, name)
        if name == "wait":
            shown.append(f"wait {value}" if value else "no wait")
        elif name in ("casino", "table", "even_bet", "dozen_bet"):
            shown.append(str(value))
        elif name == "chips":
            shown.append("chips " + ",".join(map(str, value)))
        else:
            shown.append(f"{name.replace('_', ' ')} {value}")
    return ", ".join(shown) or "the settings"


def describe(settings: Settings) -> str:
    """Every setting of a combination, the table's chips and limits included."""
    wait = f"wait {settings.wait}" if settings.wait else "no wait"
    money = amount_text
    return (f"{settings.casino}, {settings.table}: {settings.even_bet}, {settings.dozen_bet}, {wait}; base unit "
            f"{money(settings.base_unit)}, balance {money(settings.balance)}, goal {money(settings.goal)}, loss limit "
            f"{money(settings.loss_limit)}; chips {','.join(map(money, settings.chips))}, even money limit "
            f"{money(settings.even_money_limit)}, dozen limit {money(settings.dozen_limit)}")


def row_label(analysis: Analysis, row: Row) -> str:
    """What tells the row apart; for a row that stands for several combinations, each of them:
    "Zephrant Any Even Bet = Zephrant FTW Color, base unit 1" where they differ in one setting."""
    members = analysis.members(row)
    within = varying(members)
    if len(within) > 1:
        return " = ".join(label(settings, analysis.varying) for settings in members)
    return ", ".join(" = ".join(label(settings, [name]) for settings in members) if name in within
                     else label(members[0], [name]) for name in analysis.varying)


def row_title(analysis: Analysis, rank: int, row: Row) -> str:
    """The row's rank and what tells it apart; with one combination, its every setting."""
    if not analysis.varying:
        return describe(row.summary.settings)
    return f"{rank}. {row_label(analysis, row)}"


# --- one combination -----------------------------------------------------------------------------------

def ledger_text(account: LedgerAccount, settings: Settings) -> str:
    """The table's ledger against the run's count, every disagreement explained in amounts."""
    text = f"{account.agrees} of {account.checked} agree with the run's final balance"
    if account.odd_cent:
        text += (f"; {account.odd_cent} a cent or so apart by the odd-cent dozen stake (a dozen stake of an odd "
                 "number of cents, which cannot be halved onto two dozens)")
    if not account.disagrees:
        return text
    text += f"; {account.disagrees} disagree"
    refused = account.refused_dozen_chips + account.refused_even_chips
    if refused:
        chips = listed([f"{count} on {what}" for count, what in ((account.refused_dozen_chips, "dozens"),
                                                                (account.refused_even_chips, "even-money chances"))
                      if count])
        chips = chips if account.refused_dozen_chips and account.refused_even_chips else chips.partition(" ")[2]
        limits = listed([f"its {what} limit is {limit}" for count, what, limit in (
            (account.refused_dozen_chips, "dozen", settings.dozen_limit),
            (account.refused_even_chips, "even-money", settings.even_money_limit)) if count])
        explained = ("every one" if not account.unexplained else f"{account.explained} of them")
        text += (f", {explained} by chips the table refused: it refused {refused} chips {chips} worth "
                 f"{account.refused_staked:.2f} that would have passed its stake limit ({limits}), which the run, "
                 f"unaware, counted as staked; the run also counted {account.refused_returned:.2f} paid back on "
                 "those whose area won, which the table never paid")
    if account.unexplained:
        text += (f"; {account.unexplained} session(s), {account.unexplained_apart:+.2f} in all, are not explained "
                 "(see ledger_apart in sessions.csv)")
    side = "above" if account.apart > 0 else "below"
    text += (f". Over these sessions the table's balance ends {abs(account.apart):.2f} {side} the run's "
             f"(the table's net {account.table_net:.2f}, the run's {account.run_net:.2f}); every figure here is the "
             "table's")
    if account.outcomes_differ:
        changed = listed([f"{count} the run reported {run} are {table}"
                        for (run, table), count in account.outcomes_apart.items()])
        text += (f". So {account.outcomes_differ} session(s) end otherwise by the table's ledger than the run "
                 f"reported: {changed}")
    return text


def repeated_lines(repeated: RepeatedPlay) -> list[str]:
    lines = []
    for block in repeated.blocks:
        lines.append(f"{block.sessions:>3} in a row ({duration(block.seconds.value)} at the table): cumulative net "
                     f"median {money(block.median.value)}, 5th "
                     f"{money(block.p5.value)}, 95th {money(block.p95.value)} (expected {money(block.expectation.value)}"
                     f"); ahead {interval_text(block.ahead, percent)}; bankroll for 95% "
                     f"{interval_text(block.bankroll)} ({block.blocks} blocks)")
    if repeated.left_out:
        lines.append(left_out_text(repeated))
    return lines


def left_out_text(repeated: RepeatedPlay) -> str:
    lengths = listed([str(length) for length in repeated.left_out])
    return (f"left out: {lengths} sessions in a row; {repeated.finished} finished sessions make fewer than "
            f"{FEWEST_BLOCKS} blocks of {'that length' if len(repeated.left_out) == 1 else 'those lengths'}, too "
            f"few for a 5th and 95th percentile ({FEWEST_BLOCKS * repeated.left_out[0]} sessions would give "
            f"{repeated.left_out[0]} in a row)")


def combination_figures(summary: Summary, estimate: Estimate | None, replayed: bool, game_said_apart: bool = False,
                        check: EstimateCheck | None = None) -> list[tuple[str, list[str]]]:
    """A combination's figures by name, each in one line or more. `game_said_apart`: the report says
    once what the estimate's simplified game is, so the estimate's line does not. `check`: the estimate
    against the won share as adjusted over several rows (by default, the row checked alone)."""
    shown = outcome_percents(summary.outcomes)
    outcomes = "   ".join(f"{name} {shown[name]} (95% {bounds_text(share.low, share.high, percent)})"
                          for name, count in summary.outcomes.items() if count or name in ("Won", "Lost")
                          for share in [summary.shares[name]])
    unfinished = summary.outcomes["unfinished"]
    figures = [
        ("sessions", [f"{summary.sessions} ({summary.finished} finished"
                      + (f", {unfinished} unfinished: the recording ran out" if unfinished else "") + ")"]),
        ("outcomes", [outcomes]),
    ]
    figures += _money_figures(summary) if summary.finished else [
        ("money", ["none: no session finished, so there is no figure to give"])]
    if estimate is not None:
        shown = (verdict(estimate, summary, replayed, check) if game_said_apart
                 else comparison(estimate, summary, replayed, check))
        figures.append(("estimate", [shown]))
    return figures


def _money_figures(summary: Summary) -> list[tuple[str, list[str]]]:
    settings = summary.settings
    net, stake, seconds = summary.net, summary.largest_stake, summary.table_seconds
    stopped_by_limit = summary.stops[Stop.TABLE_LIMIT]
    return [
        ("net result", [f"mean {interval_text(net.mean)} a session; median {money(net.median)}, 5th "
                        f"{money(net.p5)}, 95th {money(net.p95)}, best {money(net.largest)}, worst "
                        f"{money(net.smallest)}"]),
        ("net an hour", [f"{interval_text(summary.net_per_hour)} at the table's rhythm"]),
        ("house edge", [f"the wheel keeps {percent(-summary.expected_return, 2)} of the turnover: "
                        f"{money(summary.wheel_per_session.value)} a session, "
                        f"{money(summary.wheel_per_hour.value)} an hour"]),
        ("turnover", [f"mean {interval_text(summary.turnover.mean)} staked a session; return per unit staked "
                      f"{interval_text(summary.return_per_unit, lambda value: percent(value, 2))}, the wheel's "
                      f"{percent(summary.expected_return, 2)} for this mix of bets"]),
        ("spins", [f"mean {interval_text(summary.spins.mean, lambda value: f'{value:.1f}')}, 95th "
                   f"{summary.spins.p95:.0f}: "
                   f"{duration(seconds.mean.value)} at the table on average (95% {duration(seconds.mean.low)} to "
                   f"{duration(seconds.mean.high)}), 95th {duration(seconds.p95)}"]),
        ("largest stake", [f"mean {interval_text(stake.mean)}, max {money(stake.largest)} (even-money limit "
                           f"{settings.even_money_limit}; it stopped {stopped_by_limit} of {summary.finished} "
                           f"sessions, {interval_text(wilson(stopped_by_limit, summary.finished), percent)})"]),
        ("deepest drawdown", [f"mean {interval_text(summary.drawdown.mean)}, 95th {money(summary.drawdown.p95)}"]),
        ("repeated play", repeated_lines(summary.repeated)),
        ("table's ledger", [ledger_text(summary.account, settings)]),
    ]


def combination_lines(summary: Summary, estimate: Estimate | None, replayed: bool, game_said_apart: bool = False,
                      check: EstimateCheck | None = None) -> list[str]:
    """A combination's figures, a line each (the terminal's and the demo's view)."""
    return [f"   {name if index == 0 else '':<18}{line}"
            for name, lines in combination_figures(summary, estimate, replayed, game_said_apart, check)
            for index, line in enumerate(lines)]


# --- the comparison ------------------------------------------------------------------------------------

# How the difference from row 1 in each ranking's measure is named and shown.
DIFFERENCE_SHOWN = {"session": ("vs #1 a session", money), "hour": ("vs #1 an hour", money),
                    "won": ("vs #1 won", percent)}


def comparison_table(analysis: Analysis) -> list[str]:
    """One row per line, ranked: every outcome's share, the money a session and an hour with the
    wheel's figure beside each, the return per unit staked, and the paired difference from row 1 in
    the measure the rows are ranked by."""
    found = analysis.comparison
    labels = [row_label(analysis, row) for row in found.rows]
    width = max(len("combination"), *map(len, labels))
    outcomes = "".join(f"{column:>7}" for column in OUTCOME_COLUMNS.values())
    heading, show = DIFFERENCE_SHOWN[found.rank_by]
    header = (f"   {'#':>3}  {'combination':<{width}}{outcomes}  {'net a session':>16} {'wheel':>7}  "
              f"{'net an hour':>16} {'wheel':>7}  {'return/staked':>16} {'wheel':>7}  {heading:>16}  apart")
    rows = [header]
    for rank, (row, text) in enumerate(zip(found.rows, labels), start=1):
        summary = row.compared
        shown = outcome_percents(summary.outcomes)
        shares = "".join(f"{shown[name]:>7}" for name in OUTCOME_COLUMNS)
        difference = found.differences.get(row.combination)
        paired = ("" if difference is None else
                  f"{plus_minus(difference.value, show):>16}  {apart_text(difference)}")
        rows.append(f"   {rank:>3}  {text:<{width}}{shares}  {plus_minus(summary.net.mean):>16} "
                    f"{money(summary.wheel_per_session.value):>7}  {plus_minus(summary.net_per_hour):>16} "
                    f"{money(summary.wheel_per_hour.value):>7}  "
                    f"{plus_minus(summary.return_per_unit, lambda value: percent(value, 2)):>16} "
                    f"{percent(summary.expected_return, 2):>7}  {paired}".rstrip())
    return rows


def unplayed_sentence(analysis: Analysis) -> str | None:
    """The combinations asked for that finished no session (the run was cut short before any did)."""
    if not analysis.unplayed:
        return None
    asked = len(analysis.summaries) + len(analysis.unplayed)
    names = listed([f"'{label(settings, analysis.varying)}'" for settings in analysis.unplayed.values()])
    cause = analysis.run.interrupted_by or "the end of the run"
    return (f"{len(analysis.unplayed)} of the {asked} combinations finished no session before {cause}, so no figure "
            f"here is theirs: {names}.")


def comparison_notes(analysis: Analysis) -> list[str]:
    """The sentences a reader needs beside the comparison, each on its own."""
    found = analysis.comparison
    notes = [basis_sentence(analysis)]
    notes += duplicate_sentences(analysis)
    first_place = first_place_sentence(analysis)
    if first_place:
        notes.append(first_place)
    notes += [multiplicity_sentence(found), wheel_sentence(found)]
    notes += [f"Row {rank}'s ledger: {ledger_text(row.summary.account, row.summary.settings)}."
              for rank, row in enumerate(found.rows, start=1) if row.summary.account.disagrees]
    return notes


def basis_sentence(analysis: Analysis) -> str:
    found = analysis.comparison
    ranked = f"Ranked by {RANKED_BY[found.rank_by]} (--rank-by), the wheel's expectation beside each money figure."
    if not found.paired:
        return (f"{ranked} Over a recording each combination's sessions start where its previous one ended, so "
                "they do not pair: a difference from row 1 is of the means, with an interval as of independent "
                "samples.")
    fewest, most = found.finished_range
    if found.restricted:
        return (f"{ranked} The run was interrupted with combinations at {fewest} to {most} finished sessions: the "
                f"comparison and the paired differences use only the {found.compared_sessions} sessions every "
                "combination finished (on the same tables); each combination's own details use all of its own.")
    return (f"{ranked} Every row played the same {found.compared_sessions} tables, so \"vs #1\" is the mean of the "
            "session-by-session differences from row 1, with its interval.")


def duplicate_sentences(analysis: Analysis) -> list[str]:
    sentences = []
    for rank, row in enumerate(analysis.comparison.rows, start=1):
        if len(row.members) > 1:
            names = listed([f"'{label(settings, analysis.varying)}'" for settings in analysis.members(row)])
            sentences.append(f"Row {rank} stands for {len(row.members)} combinations, {names}, which played every "
                             f"one of their {row.summary.sessions} sessions identically (found from their records).")
    return sentences


def first_place_sentence(analysis: Analysis) -> str | None:
    """Where the orders by net per session and by net per hour put different rows first."""
    found = analysis.comparison
    by_session, by_hour = found.first_by["session"], found.first_by["hour"]
    if by_session == by_hour:
        return None
    rows = {row.combination: (rank, row) for rank, row in enumerate(found.rows, start=1)}
    (rank_s, session_row), (rank_h, hour_row) = rows[by_session], rows[by_hour]
    return (f"By net per session row {rank_s} ({row_label(analysis, session_row)}) comes first, but by net per "
            f"hour row {rank_h} ({row_label(analysis, hour_row)}) does: row {rank_h} "
            f"{loses_or_gains(hour_row.compared.net_per_hour.value)} an hour and row {rank_s} "
            f"{loses_or_gains(session_row.compared.net_per_hour.value)}, since their sessions last "
            f"{duration(hour_row.compared.table_seconds.mean.value)} and "
            f"{duration(session_row.compared.table_seconds.mean.value)}.")


def apart_text(difference: Difference) -> str:
    """Whether a row is told apart from row 1: "n/a" where the sessions are too few to judge."""
    return "n/a" if math.isnan(difference.p_adjusted) else "yes" if difference.told_apart else "no"


def loses_or_gains(value: float) -> str:
    """An amount won or lost as a verb and its size: "loses 5.90", "gains 3.20"."""
    return f"gains {money(value)}" if value > 0 else f"loses {money(abs(value))}"


def multiplicity_sentence(found: Comparison) -> str:
    rows = len(found.rows)
    if rows < 2:
        return ("One row: its return interval is the only one set against the wheel's figure, and misses it by "
                "chance one time in twenty.")
    judged = [difference for difference in found.differences.values() if not math.isnan(difference.p_adjusted)]
    if not judged:
        return (f"Row 1 was chosen after the fact, as the best of {rows} by these very sessions. The sessions are too "
                f"few for an interval of any difference in {RANKED_BY[found.rank_by]}, so no row is told apart from "
                "row 1, nor judged alike: play more sessions.")
    intervals = rows + (rows - 1)
    apart = sum(difference.told_apart for difference in judged)
    pairs = "the one pair of rows" if found.pairs == 1 else f"all {found.pairs} pairs of rows"
    return (f"Row 1 was chosen after the fact, as the best of {rows} by these very sessions, so its lead is "
            f"flattered. The table sets {intervals} intervals against a figure ({rows} against the wheel's, {rows - 1} "
            f"against row 1): at 95% each, about {0.05 * intervals:.1f} of them would miss by chance alone where "
            f"nothing differs. So \"apart\" is judged in {RANKED_BY[found.rank_by]}, the measure the rows are "
            f"ranked by, over {pairs} with Holm's adjustment, which keeps the chance of any false \"yes\" within 5% "
            f"whichever row came first: {apart} of {rows - 1} told apart from row 1.")


def wheel_sentence(found: Comparison) -> str:
    ranked = list(enumerate(found.rows, start=1))
    judged = [(rank, row) for rank, row in ranked if not math.isnan(found.wheel[row.combination].p_adjusted)]
    unjudged = [rank for rank, row in ranked if (rank, row) not in judged]
    not_judged = (f" Row {listed(map(str, unjudged))} has too few sessions for an interval of its return and is not "
                  "judged." if unjudged else "")
    if not judged:
        return ("No row has sessions enough for an interval of its return per unit staked, so none is set against "
                "the wheel's figure: play more sessions.")
    rows = len(judged)
    outside = [rank for rank, row in judged if found.wheel[row.combination].outside]
    differ = [rank for rank, row in judged if found.wheel[row.combination].differs]
    missed = (f"{len(outside)} of {rows} return intervals miss the wheel's figure (row {listed(map(str, outside))}), "
              if outside else f"None of the {rows} return intervals misses the wheel's figure, ")
    expected = f"where {0.05 * rows:.1f} would by chance"
    if differ:
        return (f"{missed}{expected}; after Holm's adjustment over the {rows} rows, row {listed(map(str, differ))} "
                f"still differs from it: more than chance, so look at its ledger and settings.{not_judged}")
    gained = [rank for rank, row in judged if row.compared.return_per_unit.value > 0]
    luck = (f" Row {listed(map(str, gained))} came out ahead, by chance alone as far as these sessions can tell."
            if gained else "")
    return (f"{missed}{expected}; after Holm's adjustment over the {rows} rows none differs from it: each row's "
            f"return per unit staked is the wheel's figure within its interval, the house edge at work.{luck}"
            f"{not_judged}")


def text_report(analysis: Analysis) -> list[str]:
    """The terminal's report: the bottom line, the comparison, the first combination's details; the rest is in
    report.html."""
    from .bottom_line import bottom_line  # they word their sentences with this module's helpers
    from .plan_report import plan_block

    run, found = analysis.run, analysis.comparison
    lines = []
    played = sum(summary.sessions for summary in analysis.summaries.values())
    if run.interrupted:
        lines.append(f"Interrupted: {played} sessions finished before {run.interrupted_by or 'Ctrl-C'} are summarised; "
                     "the figures are theirs.")
    lines += ["Bottom line:", *(f" - {sentence}" for sentence in bottom_line(analysis)), ""]
    lines.append(f"What it models: {MODELS}. What it leaves out: {LEAVES_OUT}.")
    lines.append(f"The house edge: {EDGE}. Money: {MONEY_SOURCE}.")
    if len(found.rows) > 1:
        lines += ["", "Combinations (± the 95% interval; wheel: the wheel's expectation):", *comparison_table(analysis),
                  ""]
        lines += [f"   {note}" for note in comparison_notes(analysis)]
    lines += ["", *plan_block(analysis)]
    first = found.first
    lines += ["", row_title(analysis, 1, first)]
    if analysis.varying:
        lines.append(f"   settings          {describe(first.summary.settings)}")
    lines += combination_lines(first.summary, analysis.estimates.get(first.combination), analysis.replayed,
                               check=analysis.estimate_checks.get(first.combination))
    if first.combination not in analysis.estimates and run.interrupted_by:
        lines.append(f"   {'estimate':<18}not made: the run was interrupted ({run.interrupted_by}) before it")
    return lines


def listed(items) -> str:
    """Items in a sentence: "a", "a and b", "a, b and c"."""
    items = list(items)
    if len(items) <= 1:
        return "".join(items)
    return f"{', '.join(items[:-1])} and {items[-1]}"
