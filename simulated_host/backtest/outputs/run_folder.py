"""What a backtest writes into its run folder: the data first (sessions.csv, combinations.csv,
summary.json), then the views of it (the charts and report.html), each file whole."""

from collections.abc import Sequence
from pathlib import Path

from simulated_table.whole_file import write_text

from ..figures.analysis import Analysis
from ..play.session import SessionRecord
from .charts import draw_all
from .exports import combinations_csv, sessions_csv, summary_json
from .html_report import REPORT, report_html
from .report_charts import chart_jobs, planned_charts


def write_data(folder: Path, analysis: Analysis, records: Sequence[SessionRecord]) -> list[Path]:
    written = []
    for name, text in (("sessions.csv", sessions_csv(records)), ("combinations.csv", combinations_csv(analysis)),
                       ("summary.json", summary_json(analysis))):
        written.append(_write(folder / name, text))
    return written


def write_views(folder: Path, analysis: Analysis, processes: int) -> list[Path]:
    """The charts of every combination, drawn on up to `processes` processes, then report.html with
    them embedded; report.html comes last in the list."""
    planned = planned_charts(analysis)
    drawn = draw_all(chart_jobs(planned, folder), processes)
    return [*drawn, _write(folder / REPORT, report_html(analysis, planned, folder))]


def _write(path: Path, text: str) -> Path:
    return write_text(path, text)
