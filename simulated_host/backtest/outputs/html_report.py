"""report.html: the whole report of a backtest in one self-contained page.

The page holds the player's own plan, the comparison, the paired differences, the repeated play and
every combination's details with its charts, which are embedded as data: URIs. It loads nothing: no
script, no font, no style sheet, no image from anywhere, and its content security policy forbids the
browser to try; the one script it runs, the plan's (plan_page), is inline and allowed by its hash.
"""

import base64
import functools
import math
from collections.abc import Sequence
from pathlib import Path

from ..figures.analysis import Analysis
from ..figures.comparison import RANKED_BY, Difference
from ..figures.estimate import SIMPLIFIED_GAME
from ..play.session import CURRENCY
from .bottom_line import bottom_line
from .plan_page import plan_context
from .report import (EDGE, FIGURES, LEAVES_OUT, MODELS, MONEY_SOURCE, OUTCOME_COLUMNS, OUTCOME_MEANINGS, apart_text,
                     bounds_text, combination_figures, comparison_notes, describe, duration, left_out_text, money,
                     outcome_percents, percent, row_label, row_title)
from .report_charts import Planned

REPORT = "report.html"
# The measures the paired table gives, each ranking's: its heading and how it is shown.
PAIRED_MEASURES = {"session": "vs #1 a session", "hour": "vs #1 an hour", "won": "vs #1 won"}
TEMPLATE = "report_template.html"
FILES = {
    "sessions.csv": "one row a session: its combination's number (see combinations.csv), its number and table seed, "
                    "outcome, net (the run's own count), spins, bets, turnover by kind of bet, largest stake, deepest "
                    "drawdown, time at the table in seconds, the ledger's check; then table_net (the table's ledger, "
                    "which every figure uses), ledger_apart (the table's minus the run's), lowest_net (the lowest "
                    "balance below the start), the chips the table refused and their value, what the run counted "
                    "paid back on them, and the odd-cent dozen bets where the two disagree",
    "combinations.csv": "the settings of every combination, by the number sessions.csv gives it, with the row that "
                        "shows it and the combination that row stands under (same_as)",
    "summary.json": "every figure of this page, each named with its unit and 95% interval",
}


@functools.cache
def _template():
    import jinja2  # here, not where the worker processes (which import the command's modules) pay for it

    environment = jinja2.Environment(loader=jinja2.FileSystemLoader(Path(__file__).parent), autoescape=True,
                                     trim_blocks=True, lstrip_blocks=True, undefined=jinja2.StrictUndefined)
    return environment.get_template(TEMPLATE)


def data_uri(path: Path) -> str:
    return "data:image/png;base64," + base64.b64encode(path.read_bytes()).decode("ascii")


def report_html(analysis: Analysis, charts: dict[int, list[Planned]], folder: Path,
                not_drawn: Sequence[str] = ()) -> str:
    """The page, its charts read from `folder` (where they were drawn) and embedded; those `not_drawn` (their
    files' names), which an interruption left out, are named."""
    found = analysis.comparison
    run = analysis.run

    def images(rank: int) -> list[dict]:
        return [{"uri": data_uri(folder / chart.name), "name": chart.name, "caption": chart.caption}
                for chart in charts.get(rank, [])]

    rows = []
    for rank, row in enumerate(found.rows, start=1):
        summary, compared = row.summary, row.compared
        estimate = analysis.estimates.get(row.combination)
        rows.append({
            "rank": rank, "label": row_label(analysis, row), "title": row_title(analysis, rank, row),
            "settings": [describe(settings) for settings in analysis.members(row)],
            "shares": [shown[name] for shown in [outcome_percents(compared.outcomes)] for name in OUTCOME_COLUMNS],
            "net_session": compared.net.mean, "wheel_session": money(compared.wheel_per_session.value),
            "net_hour": compared.net_per_hour, "wheel_hour": money(compared.wheel_per_hour.value),
            "return": compared.return_per_unit, "wheel_return": percent(compared.expected_return, 2),
            "time": compared.table_seconds.mean,
            "differences": {measure: _difference(differences.get(row.combination))
                            for measure, differences in found.by_measure.items()},
            "wheel_check": found.wheel[row.combination],
            "repeated": summary.repeated,
            "left_out": left_out_text(summary.repeated) if summary.repeated.left_out else "",
            "figures": combination_figures(summary, estimate, analysis.replayed, game_said_apart=True,
                                           check=analysis.estimate_checks.get(row.combination)),
            "charts": images(rank),
            "charts_not_drawn": bool(summary.finished and not charts.get(rank)),
        })
    where = f"the Dask cluster at {run.scheduler}" if run.scheduler else f"{run.workers} worker(s)"
    source = f"replaying {run.recording}" if run.recording else f"tables seeded from {run.seed}"
    return _template().render(
        title=f"Backtest of Quorvane_Strategy: {len(analysis.summaries) + len(analysis.unplayed)} combination(s)",
        facts=(f"Up to {run.sessions} sessions a combination, {source}, played on {where} in {run.seconds:.1f} s"
               + (f"; interrupted by {run.interrupted_by}: the figures are those of the sessions finished"
                  if run.interrupted else "") + f". Money is in {CURRENCY}."
               + (f" Interrupted by {run.interrupted_by} as the charts were drawn, this page leaves out the "
                  f"{len(not_drawn)} not drawn by then: {', '.join(not_drawn)}." if not_drawn else "")),
        models=MODELS, leaves_out=LEAVES_OUT, edge=EDGE, money_source=MONEY_SOURCE, game=SIMPLIFIED_GAME,
        ranked_by=RANKED_BY[found.rank_by], rank_by=found.rank_by, measures=PAIRED_MEASURES,
        several=len(found.rows) > 1, outcome_columns=list(OUTCOME_COLUMNS),
        bottom_line=bottom_line(analysis), notes=comparison_notes(analysis), comparison_charts=images(0), rows=rows,
        left_out=_left_out(rows),
        outcomes=OUTCOME_MEANINGS, figures=FIGURES, files=FILES, money=money, percent=percent,
        percent2=lambda value: percent(value, 2), duration=duration, bounds=bounds_text, plan=plan_context(analysis))


def _left_out(rows: list[dict]) -> list[tuple[str, list[int]]]:
    """The rows' notes of the block lengths left out, each note once with the rows it is about."""
    notes: dict[str, list[int]] = {}
    for row in rows:
        if row["left_out"]:
            notes.setdefault(row["left_out"], []).append(row["rank"])
    return list(notes.items())


def _difference(difference: Difference | None) -> dict | None:
    if difference is None:
        return None
    return {"value": difference.value,
            "p": "n/a" if math.isnan(difference.p_adjusted) else f"{difference.p_adjusted:.3f}",
            "apart": apart_text(difference)}
