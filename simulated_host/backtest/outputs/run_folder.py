"""What a backtest writes into its run folder: the data first (sessions.csv, combinations.csv,
summary.json), then the views of it (the charts and report.html), each file whole."""

import contextlib
from collections.abc import Sequence
from dataclasses import dataclass, replace
from pathlib import Path

from session import interruption
from simulated_table.whole_file import write_text

from ..figures.analysis import Analysis
from ..play.session import SessionRecord
from .charts import draw_all
from .exports import combinations_csv, sessions_csv, summary_json
from .html_report import REPORT, report_html
from .report_charts import chart_jobs, planned_charts

SUMMARY = "summary.json"


def write_data(folder: Path, analysis: Analysis, records: Sequence[SessionRecord]) -> list[Path]:
    written = []
    for name, text in (("sessions.csv", sessions_csv(records)), ("combinations.csv", combinations_csv(analysis)),
                       (SUMMARY, summary_json(analysis))):
        written.append(_write(folder / name, text))
    return written


@dataclass(frozen=True)
class Views:
    charts: list[Path]  # those drawn
    not_drawn: list[str]  # the names of those an interruption left out
    report: Path | None  # None: an interruption left it out


def write_views(folder: Path, analysis: Analysis, processes: int) -> Views:
    """The charts of every combination, drawn on up to `processes` processes, then report.html with them
    embedded. An interruption stops the drawing, and report.html is written with the charts drawn, naming
    those left out; one while report.html is written leaves it out. An interruption that came after the data
    was written is recorded in summary.json, written again (its figures do not change)."""
    planned = planned_charts(analysis)
    drawn = draw_all(chart_jobs(planned, folder), processes)
    names = {path.name for path in drawn}
    kept = {rank: [chart for chart in charts if chart.name in names] for rank, charts in planned.items()}
    not_drawn = [chart.name for charts in planned.values() for chart in charts if chart.name not in names]
    page = None
    with contextlib.suppress(KeyboardInterrupt), interruption.raising():
        page = _write(folder / REPORT, report_html(_recorded(analysis), kept, folder, not_drawn))
    if (recorded := _recorded(analysis)) is not analysis:
        with interruption.deferred():
            _write(folder / SUMMARY, summary_json(recorded))
    return Views(drawn, not_drawn, page)


def _recorded(analysis: Analysis) -> Analysis:
    """`analysis`, its run said to be interrupted by what came since, if anything did."""
    if analysis.run.interrupted_by is not None or not interruption.came():
        return analysis
    return replace(analysis, run=replace(analysis.run, interrupted_by=interruption.cause()))


def _write(path: Path, text: str) -> Path:
    return write_text(path, text)
