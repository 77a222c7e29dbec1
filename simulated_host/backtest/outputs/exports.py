"""The data a backtest leaves: sessions.csv (one row a session), combinations.csv (the settings of
each combination, joined to sessions.csv by its number) and summary.json (every figure, named, with
its unit and interval)."""

import csv
import io
import json
import math
from collections.abc import Sequence
from dataclasses import asdict

from session.sample_statistics import Interval

from ..figures.analysis import Analysis
from ..figures.comparison import Difference, Row
from ..figures.estimate import SIMPLIFIED_GAME, verdict
from ..figures.plan import PlanFigures
from ..figures.repeated_play import FEWEST_BLOCKS, RepeatedPlay
from ..figures.summary import Spread, Summary
from ..play.session import AGREES, CURRENCY, DISAGREES, NOT_CHECKED, ODD_CENT_DOZEN, SessionRecord
from ..play.settings import VARIED
from . import plan_report
from .report import (EDGE, FIGURES, LEAVES_OUT, MODELS, MONEY_SOURCE, OUTCOME_MEANINGS, comparison_notes, label,
                     ledger_text, left_out_text, row_label)

SESSION_FIELDS = ("combination", "session", "seed", "first_result", "outcome", "run_outcome", "stopped_by", "net",
                  "spins", "bets", "staked_even",
                  "staked_dozen", "turnover", "largest_stake", "deepest_drawdown", "table_seconds", "ledger_agrees",
                  "ledger", "table_net", "ledger_apart", "lowest_net", "refused_dozen_chips", "refused_even_chips",
                  "refused_staked", "refused_returned", "odd_cent_bets")
LEDGER_AGREES = {AGREES: "yes", ODD_CENT_DOZEN: "no", DISAGREES: "no", NOT_CHECKED: ""}
COMBINATION_FIELDS = ("combination", "row", "same_as", "finished", "label", *VARIED)

SESSION = f"{CURRENCY} a session"
HOUR = f"{CURRENCY} an hour"
SHARE = "share of sessions, 0 to 1"


def sessions_csv(records: Sequence[SessionRecord]) -> str:
    """One row a session. `outcome` is by the table's ledger, `run_outcome` as the run reported it and
    `stopped_by` the run's condition that stopped it; `net` is the run's own count, `table_net` the
    table's ledger, which every figure uses; `ledger_apart` the table's minus the run's."""
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow(SESSION_FIELDS)
    for record in records:
        writer.writerow([
            record.combination, record.session, "" if record.seed is None else record.seed,
            "" if record.first_result is None else record.first_result, record.outcome, record.run_outcome,
            "" if record.stopped_by is None else record.stopped_by, f"{record.net:.2f}",
            record.spins, record.bets, f"{record.staked_even:.2f}", f"{record.staked_dozen:.2f}",
            f"{record.turnover:.2f}", f"{record.largest_stake:.2f}", f"{record.deepest_drawdown:.2f}",
            f"{record.table_seconds:.1f}", LEDGER_AGREES[record.ledger], record.ledger, f"{record.table_net:.2f}",
            f"{record.ledger_apart:.2f}", f"{record.lowest_net:.2f}", record.refused_dozen_chips,
            record.refused_even_chips, f"{record.refused_staked:.2f}", f"{record.refused_returned:.2f}",
            record.odd_cent_bets])
    return text.getvalue()


def combinations_csv(analysis: Analysis) -> str:
    """The settings of every combination asked for, by its number (sessions.csv's `combination`), with the
    rank of the row that shows it, the combination that row stands under and its finished sessions; a
    combination that finished none has no row."""
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow(COMBINATION_FIELDS)
    placed = {number: (rank, row.combination) for rank, row in enumerate(analysis.comparison.rows, start=1)
              for number in row.members}
    settings_of = {**{number: summary.settings for number, summary in analysis.summaries.items()},
                   **analysis.unplayed}
    for number in sorted(settings_of):
        settings = settings_of[number]
        rank, same_as = placed.get(number, ("", ""))
        finished = analysis.summaries[number].finished if number in analysis.summaries else 0
        writer.writerow([number, rank, same_as, finished, label(settings, analysis.varying),
                         *(",".join(map(str, value)) if name == "chips" else value
                           for name, value in ((name, getattr(settings, name)) for name in VARIED))])
    return text.getvalue()


def summary_json(analysis: Analysis) -> str:
    found = analysis.comparison
    run = asdict(analysis.run)
    run["plan"].update(unit=CURRENCY, rule=plan_report.RULE, leaves_out=plan_report.LEAVES_OUT)
    document = {
        "run": {**run, "currency": CURRENCY, "models": MODELS, "leaves_out": LEAVES_OUT,
                "house_edge": EDGE, "money": MONEY_SOURCE, "estimate_plays": SIMPLIFIED_GAME},
        "outcomes": OUTCOME_MEANINGS,
        "figures": FIGURES,
        "comparison": {
            "rank_by": found.rank_by,
            "paired": found.paired,
            "compared_sessions": found.compared_sessions,
            "finished_sessions": {"fewest": found.finished_range[0], "most": found.finished_range[1]},
            "only_sessions_all_finished": found.restricted,
            "first_by": {ranking: number for ranking, number in found.first_by.items()},
            "adjustment": f"Holm, over all {found.pairs} pairs of rows; over the {len(found.rows)} rows against the "
                          "wheel's figure",
            "notes": comparison_notes(analysis),
        },
        "combinations": [_row_document(analysis, rank, row) for rank, row in enumerate(found.rows, start=1)],
        "not_played": [{"combination": number, "label": label(settings, analysis.varying), "sessions": 0,
                        "settings": settings.as_dict()} for number, settings in analysis.unplayed.items()],
    }
    return json.dumps(document, indent=2, allow_nan=False) + "\n"


def _row_document(analysis: Analysis, rank: int, row: Row) -> dict:
    summary, found = row.summary, analysis.comparison
    document = {
        "rank": rank,
        "combination": row.combination,
        "label": row_label(analysis, row),
        "stands_for": [{"combination": number, "label": label(analysis.summaries[number].settings, analysis.varying),
                        "settings": analysis.summaries[number].settings.as_dict()} for number in row.members],
        "settings": summary.settings.as_dict(),
        **_figures(summary),
        "plan": _plan(analysis.plans[row.combination]),
        "paired_difference": _paired(analysis, row),
        "wheel_check": {"outside_interval": found.wheel[row.combination].outside,
                        "p_adjusted": _number(found.wheel[row.combination].p_adjusted),
                        "differs": found.wheel[row.combination].differs},
    }
    if found.restricted:
        compared = row.compared
        document["compared"] = {"sessions": compared.sessions, "net": _spread(compared.net, SESSION),
                                "net_per_hour": _interval(compared.net_per_hour, "value", HOUR),
                                "won": _interval(compared.shares["Won"], "share", SHARE)}
    estimate = analysis.estimates.get(row.combination)
    # None: the run was interrupted before the estimate was made.
    document["estimate"] = None if estimate is None else {
        **_interval(estimate.share, "share", "share of the estimate's plays, 0 to 1"),
        "comparison": verdict(estimate, summary, analysis.replayed, analysis.estimate_checks.get(row.combination)),
        **({"p_adjusted": _number(check.p_adjusted), "differs": check.differs, "adjusted_over_rows": check.rows}
           if (check := analysis.estimate_checks.get(row.combination)) else {})}
    return document


def _figures(summary: Summary) -> dict:
    return {
        "sessions": summary.sessions,
        "finished": summary.finished,
        "outcomes": {name: {"sessions": count, **_interval(summary.shares[name], "share", SHARE)}
                     for name, count in summary.outcomes.items()},
        "net": _spread(summary.net, SESSION),
        "net_per_hour": {**_interval(summary.net_per_hour, "value", HOUR),
                         "method": "total net over total hours at the table; interval by the delta method"},
        "house_edge": {"return_per_unit": _number(summary.expected_return),
                       "per_session": _interval(summary.wheel_per_session, "value", SESSION),
                       "per_hour": _interval(summary.wheel_per_hour, "value", HOUR)},
        "turnover": _spread(summary.turnover, SESSION),
        "return_per_unit_staked": {**_interval(summary.return_per_unit, "value", "per unit staked"),
                                   "wheel": _number(summary.expected_return)},
        "spins": _spread(summary.spins, "spins a session"),
        "table_seconds": _spread(summary.table_seconds, "seconds a session"),
        "largest_stake": _spread(summary.largest_stake, CURRENCY),
        "deepest_drawdown": _spread(summary.drawdown, CURRENCY),
        "repeated_play": _repeated(summary.repeated),
        "ledger": summary.ledger,
        "stopped_by": {stop.value: count for stop, count in summary.stops.items()},
        "ledger_account": {**asdict(summary.account), "apart": summary.account.apart,
                           "unexplained": summary.account.unexplained, "unit": CURRENCY,
                           "outcomes_apart": [{"run_outcome": run, "outcome": table, "sessions": count}
                                              for (run, table), count in summary.account.outcomes_apart.items()],
                           "explanation": ledger_text(summary.account, summary.settings)},
    }


# Each ranking's measure as summary.json names it, and its unit.
MEASURES = {"session": ("net_per_session", SESSION), "hour": ("net_per_hour", HOUR), "won": ("share_won", SHARE)}


def _paired(analysis: Analysis, row: Row) -> dict:
    found = analysis.comparison
    method = ("session by session over the tables both played" if found.paired
              else "difference of the means, as of independent samples (a recording's sessions do not pair)")
    document = {"from_combination": found.first.combination, "method": method,
                "ranked_by": MEASURES[found.rank_by][0]}
    for measure, (name, unit) in MEASURES.items():
        difference = found.by_measure[measure].get(row.combination)
        document[name] = (_difference(difference, unit) if difference is not None else  # None: the first row itself
                          {"value": 0.0, "low": 0.0, "high": 0.0, "unit": unit, "p_adjusted": 1.0, "told_apart": False})
    return document


def _difference(difference: Difference, unit: str) -> dict:
    return {**_interval(difference.value, "value", unit), "p_adjusted": _number(difference.p_adjusted),
            "told_apart": difference.told_apart}


def _repeated(repeated: RepeatedPlay) -> dict:
    return {
        "finished_sessions": repeated.finished,
        "blocks": [{"sessions_in_a_row": block.sessions, "blocks": block.blocks,
                    "table_seconds": _interval(block.seconds, "mean", "seconds at the table's rhythm"),
                    "expectation": _interval(block.expectation, "value", CURRENCY),
                    "wheel": _number(block.wheel),
                    "median": _interval(block.median, "value", CURRENCY),
                    "p5": _interval(block.p5, "value", CURRENCY),
                    "p95": _interval(block.p95, "value", CURRENCY),
                    "ahead": _interval(block.ahead, "share", "share of blocks, 0 to 1"),
                    "bankroll_95": _interval(block.bankroll, "value", CURRENCY)}
                   for block in repeated.blocks],
        "left_out": [{"sessions_in_a_row": length, "sessions_needed": FEWEST_BLOCKS * length}
                     for length in repeated.left_out],
        "left_out_reason": left_out_text(repeated) if repeated.left_out else None,
    }


def _plan(figures: PlanFigures) -> dict:
    """A row's figures for the run's plan (the plan and its rule are in the run's section)."""
    held = figures.held

    def spread(interval: Interval | None) -> dict | None:
        return None if interval is None else _interval(interval, "value", CURRENCY)

    return {
        "finished_sessions": figures.finished,
        "plans": figures.plans,
        "sessions_a_plan": {"mean": _number(held.mean), "median": held.median, "p5": held.p5, "p95": held.p95,
                            "unit": "sessions"},
        "net": _interval(figures.net, "mean", f"{CURRENCY} a plan"),
        "median": spread(figures.median), "p5": spread(figures.p5), "p95": spread(figures.p95),
        "ahead": _interval(figures.ahead, "share", "share of plans, 0 to 1"),
        "runs_out": _interval(figures.runs_out, "share", "share of plans, 0 to 1"),
        "too_few": figures.too_few,
        "sessions_needed": figures.sessions_needed,
        "too_few_reason": plan_report.too_few_text(figures),
    }


def _spread(spread: Spread, unit: str) -> dict:
    return {**_interval(spread.mean, "mean", unit), "median": _number(spread.median), "p5": _number(spread.p5),
            "p95": _number(spread.p95), "smallest": _number(spread.smallest), "largest": _number(spread.largest)}


def _interval(interval: Interval, name: str, unit: str) -> dict:
    return {name: _number(interval.value), "low": _number(interval.low), "high": _number(interval.high), "unit": unit}


def _number(value: float) -> float | None:
    return None if math.isnan(value) else value
