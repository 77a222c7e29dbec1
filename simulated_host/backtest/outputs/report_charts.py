"""Which charts a backtest's report has, and what each shows: for every row of the comparison with
a finished session, its net results, its balance paths and its repeated play; and the comparison
of the rows. No chart is made from zero finished sessions."""

from dataclasses import dataclass
from pathlib import Path

from ..figures.analysis import Analysis
from ..figures.comparison import RANKED_BY, Row
from .charts import Chart, CombinationsChart, NetChart, PathsChart, RepeatedChart
from .report import row_label, row_title

COMPARISON_CHART = "combinations.png"


@dataclass(frozen=True)
class Planned:
    """A chart of the report: its file's name, what it shows, and its caption."""

    name: str
    chart: Chart
    caption: str


def planned_charts(analysis: Analysis) -> dict[int, list[Planned]]:
    """The charts of each row (by rank, from 1; 0 for the comparison's)."""
    found = analysis.comparison
    planned = {rank: _row_charts(analysis, rank, row) for rank, row in enumerate(found.rows, start=1)}
    if len(found.rows) > 1:
        labels = [row_label(analysis, row) for row in found.rows]
        compared = [row.compared for row in found.rows]
        planned[0] = [Planned(COMPARISON_CHART, CombinationsChart(
            f"The combinations ranked by {RANKED_BY[found.rank_by]}, row 1 at the top",
            labels, [summary.net.mean for summary in compared],
            [summary.wheel_per_session.value for summary in compared],
            [summary.net_per_hour for summary in compared],
            [summary.wheel_per_hour.value for summary in compared],
            [summary.shares["Won"] for summary in compared], found.rank_by),
            "Each row's mean net a session and an hour with its 95% interval, the wheel's expectation beside it "
            "(diamonds), and its share of won sessions; the measure the rows are ranked by comes first, shaded.")]
    return planned


def _row_charts(analysis: Analysis, rank: int, row: Row) -> list[Planned]:
    summary = row.summary
    if not summary.finished:
        return []
    title = row_title(analysis, rank, row)
    settings = summary.settings
    charts = [Planned(f"net-{rank:02d}.png", NetChart(
        f"{title}: net result of {summary.finished} finished sessions", summary.nets, summary.net.mean,
        summary.wheel_per_session.value),
        "The net result of every finished session, by outcome; the mean with its 95% interval (band) and the "
        "wheel's expectation.")]
    if summary.paths:
        balance = float(settings.balance)
        charts.append(Planned(f"paths-{rank:02d}.png", PathsChart(
            title, list(summary.paths), balance, balance + settings.goal, balance - settings.loss_limit),
            "The balance of the first sessions, bet by bet, coloured by how each ended."))
    repeated = summary.repeated
    if repeated.curve is not None:
        bankroll = next(block.bankroll.value for block in repeated.blocks if block.sessions == repeated.curve.sessions)
        charts.append(Planned(f"repeated-{rank:02d}.png", RepeatedChart(
            title, repeated.curve, repeated.expectation, repeated.wheel, bankroll, summary.table_seconds.mean.value),
            f"The cumulative net of {repeated.curve.sessions} sessions in a row, over {repeated.curve.blocks} "
            "independent blocks of the sessions played: the band holds 90% of them."))
    return charts


def chart_jobs(planned: dict[int, list[Planned]], folder: Path) -> list[tuple[Path, Chart]]:
    return [(folder / chart.name, chart.chart) for charts in planned.values() for chart in charts]
