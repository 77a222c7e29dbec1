"""The charts of a backtest, drawn to PNG files with matplotlib's Agg canvas (no screen needed).

Each chart is a small record of what it shows (plain numbers, so it can be drawn in another
process) with a `draw(path)`. Legends stand below the plot, never on the data; the mean is drawn
with its 95% interval as a band, and the wheel's expectation is labelled apart from it. `draw_all`
draws many charts on a few processes at once, so charts for every combination do not hold the
report up.
"""

import concurrent.futures
import contextlib
import math
import multiprocessing
import textwrap
import time
from collections.abc import Sequence
from dataclasses import dataclass
from pathlib import Path
from typing import Protocol

from session import interruption
from session.sample_statistics import Interval
from simulated_table.whole_file import WriteError, left_behind, written_whole

from ..figures.repeated_play import Curve
from ..play import resource_tracker, stopping
from ..play.workers import POLL_SECONDS, SignalsHeldPool, end_processes

COLOURS = {"Won": "tab:green", "Lost": "tab:red", "Table Limit": "tab:purple", "Tied": "tab:grey",
           "Short of Goal": "tab:olive", "unfinished": "tab:orange"}
MEAN_COLOUR, WHEEL_COLOUR = "tab:blue", "tab:brown"
WIDTH, HEIGHT, DPI = 9.0, 4.8, 90
TITLE_WIDTH = 100  # characters a title line holds before it wraps
# Starting a process and importing matplotlib into it costs about as much as drawing five charts.
CHARTS_WORTH_A_PROCESS = 10


class Chart(Protocol):
    def draw(self, path: Path) -> Path: ...


def _figure(width: float = WIDTH, height: float = HEIGHT, constrained: bool = False):
    # Only the Agg canvas, never pyplot: no screen, no global backend switch for the process.
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(width, height), dpi=DPI, layout="constrained" if constrained else None)
    FigureCanvasAgg(figure)
    return figure


def _legend_below(figure, axes_list, columns: int = 3) -> None:
    """One legend for the figure, under its plots (a constrained layout makes room for it)."""
    handles, labels = _handles(axes_list)
    figure.legend(handles, labels, loc="outside lower center", ncols=columns, fontsize=8, frameon=False)


def _laid_out(figure, axes, title: str, columns: int, right: float = 0.25) -> None:
    """The title above the plot and the legend under it, the plot's margins measured out from the
    lines each takes (in inches), so the plot never has them over its data. Cheaper than a
    constrained layout, which draws the figure once more to measure it."""
    width, height = figure.get_size_inches()
    lines = _wrapped(title).count("\n") + 1
    handles, labels = _handles([axes])
    rows = math.ceil(len(labels) / columns)
    figure.suptitle(_wrapped(title), fontsize=10, y=1 - 0.08 / height, va="top")
    figure.legend(handles, labels, loc="lower center", bbox_to_anchor=(0.5, 0.04 / height), ncols=columns,
                  fontsize=8, frameon=False)
    figure.subplots_adjust(left=0.85 / width, right=1 - right / width, top=1 - (0.2 + 0.19 * lines) / height,
                           bottom=(0.62 + 0.2 * rows) / height)


def _handles(axes_list) -> tuple[list, list]:
    handles, labels = [], []
    for axes in axes_list:
        found_handles, found_labels = axes.get_legend_handles_labels()
        handles += found_handles
        labels += found_labels
    return handles, labels


def _wrapped(title: str) -> str:
    return "\n".join(textwrap.wrap(title, TITLE_WIDTH))


def _save(figure, path: Path) -> Path:
    with written_whole(path, "wb") as file:
        figure.savefig(file, format="png")
    return path


@dataclass(frozen=True)
class NetChart:
    """The net result of every finished session, stacked by outcome."""

    title: str
    nets: dict[str, list[float]]  # outcome -> the net of each finished session that ended so
    mean: Interval
    wheel: float  # the wheel's expectation of a session's net

    def draw(self, path: Path) -> Path:
        figure = _figure()
        axes = figure.add_subplot()
        groups = [(name, values) for name, values in self.nets.items() if values]
        every = [value for _, values in groups for value in values]
        low, high = min(every), max(every)
        bins = min(60, max(10, int(math.sqrt(len(every)))))
        _stacked_histogram(axes, groups, bins, (low, high if high > low else low + 1))
        axes.axvline(0, color="black", linewidth=1)
        if not math.isnan(self.mean.low):
            axes.axvspan(self.mean.low, self.mean.high, color=MEAN_COLOUR, alpha=0.2, linewidth=0,
                         label=f"the mean's 95% interval, {self.mean.low:.2f} to {self.mean.high:.2f}")
        axes.axvline(self.mean.value, color=MEAN_COLOUR, linestyle="--", linewidth=1.5,
                     label=f"mean net {self.mean.value:.2f}")
        axes.axvline(self.wheel, color=WHEEL_COLOUR, linestyle=":", linewidth=1.8,
                     label=f"the wheel's expectation {self.wheel:.2f} (its edge on the mean turnover)")
        _mark(axes, [(self.mean.value, "mean", MEAN_COLOUR), (self.wheel, "wheel", WHEEL_COLOUR)])
        axes.set_xlabel("net result of a session by the table's ledger (final minus initial balance)")
        axes.set_ylabel("sessions")
        _laid_out(figure, axes, self.title, columns=3)
        return _save(figure, path)


def _stacked_histogram(axes, groups: list[tuple[str, list[float]]], bins: int, span: tuple[float, float]) -> None:
    """Each outcome's sessions counted in the same bins, stacked: one filled outline an outcome (far
    cheaper to draw than a bar a bin)."""
    import numpy as np

    edges = np.linspace(*span, bins + 1)
    below = np.zeros(bins)
    for name, values in groups:
        counts, _ = np.histogram(values, bins=edges)
        axes.stairs(below + counts, edges, baseline=below, fill=True, color=COLOURS[name],
                    label=f"{name} ({len(values)})")
        below = below + counts
    axes.set_ylim(bottom=0)


def _mark(axes, lines: list[tuple[float, str, str]]) -> None:
    """Names vertical lines at the top of the plot, the left one to the left, so that two lines a
    pixel apart still read as two."""
    ordered = sorted(lines)
    transform = axes.get_xaxis_transform()
    for index, (x, name, colour) in enumerate(ordered):
        left = index == 0 and len(ordered) > 1
        axes.text(x, 1.0 - 0.07 * index, f"{name} " if left else f" {name}", transform=transform, color=colour,
                  fontsize=8, ha="right" if left else "left", va="top", clip_on=False)


@dataclass(frozen=True)
class PathsChart:
    """The balance of the first sessions, bet after bet, each coloured by how it ended."""

    title: str
    paths: list[tuple[str, tuple]]  # (outcome, the balance at the start and after each bet)
    balance: float
    goal: float  # the balance that wins
    floor: float  # the balance below which the loss limit stops the session

    def draw(self, path: Path) -> Path:
        figure = _figure()
        axes = figure.add_subplot()
        counts: dict[str, int] = {}
        for outcome, _ in self.paths:
            counts[outcome] = counts.get(outcome, 0) + 1
        from matplotlib.collections import LineCollection

        # One collection of lines an outcome (far cheaper to draw than a line a session), the rarer
        # outcomes last, over the common ones.
        for outcome in sorted(counts, key=lambda name: -counts[name]):
            lines = [list(enumerate(balances)) for found, balances in self.paths if found == outcome]
            unfinished = outcome == "unfinished"
            axes.add_collection(LineCollection(lines, colors=COLOURS[outcome], linewidths=0.8, alpha=0.7,
                                               linestyles="--" if unfinished else "-",
                                               label=f"{outcome} ({counts[outcome]})"))
            if unfinished:
                axes.plot([line[-1][0] for line in lines], [line[-1][1] for line in lines], "x", markersize=7,
                          color=COLOURS[outcome])
        axes.autoscale_view()
        transform = axes.get_yaxis_transform()
        # Named as the player sets them (the balance they stand at is on the axis).
        for level, name, colour, style in ((self.goal, f"goal +{self.goal - self.balance:g}", "tab:green", "--"),
                                           (self.balance, f"start {self.balance:g}", "grey", "-"),
                                           (self.floor, f"loss limit -{self.balance - self.floor:g}", "tab:red",
                                            "--")):
            axes.axhline(level, color=colour, linestyle=style, linewidth=0.9)
            axes.text(1.005, level, name, transform=transform, color=colour, fontsize=8, va="center",
                      clip_on=False)
        axes.set_xlabel("bet (spins with chips on the table)")
        axes.set_ylabel("balance by the table's ledger")
        marked = " (x: a recording ran out)" if "unfinished" in counts else ""
        _laid_out(figure, axes, f"{self.title}: the first {len(self.paths)} sessions, coloured by outcome{marked}",
                  columns=5, right=1.0)
        return _save(figure, path)


@dataclass(frozen=True)
class RepeatedChart:
    """The cumulative net over sessions played in a row: 5th to 95th percentiles over the blocks,
    the median, and the expectation."""

    title: str
    curve: Curve
    expectation: Interval  # of one session
    wheel: float  # of one session
    bankroll: float  # the deepest fall that 95% of the blocks of the curve's length stayed above
    session_seconds: float = math.nan  # a session's mean time at the table

    def draw(self, path: Path) -> Path:
        figure = _figure()
        axes = figure.add_subplot()
        steps = list(range(self.curve.sessions + 1))
        axes.fill_between(steps, self.curve.p5, self.curve.p95, color=MEAN_COLOUR, alpha=0.18, linewidth=0,
                          label=f"5th to 95th percentile of {self.curve.blocks} blocks")
        axes.plot(steps, self.curve.median, color=MEAN_COLOUR, linewidth=1.5, label="median")
        axes.plot(steps, [k * self.expectation.value for k in steps], color="black", linestyle="--",
                  linewidth=1.2, label=f"expectation: {self.expectation.value:.2f} a session (the mean net)")
        axes.plot(steps, [k * self.wheel for k in steps], color=WHEEL_COLOUR, linestyle=":", linewidth=1.8,
                  label=f"the wheel's expectation: {self.wheel:.2f} a session")
        if not math.isnan(self.bankroll):
            axes.axhline(-self.bankroll, color="tab:red", linestyle="-.", linewidth=1,
                         label=f"bankroll for 95%: {self.bankroll:.2f} (deepest fall, within sessions too)")
        axes.axhline(0, color="grey", linewidth=0.8)
        axes.set_xlabel("sessions played in a row")
        axes.set_ylabel("cumulative net by the table's ledger")
        axes.set_xlim(0, self.curve.sessions)
        lasting = ("" if math.isnan(self.session_seconds) else
                   f" (about {self.curve.sessions * self.session_seconds / 3600:.0f} hours at the table)")
        _laid_out(figure, axes, f"{self.title}: coming back {self.curve.sessions} times{lasting}", columns=2)
        return _save(figure, path)


@dataclass(frozen=True)
class CombinationsChart:
    """Each row's mean net a session and an hour, with their intervals and the wheel's expectation,
    and its share of won sessions; row 1 at the top, the measure the rows are ranked by first (shaded)."""

    title: str
    labels: list[str]
    per_session: list[Interval]
    wheel_per_session: list[float]
    per_hour: list[Interval]
    wheel_per_hour: list[float]
    won: list[Interval]
    ranked_by: str = "session"  # "session", "hour" or "won"

    def draw(self, path: Path) -> Path:
        rows = len(self.labels)
        figure = _figure(11, 1.6 + 0.38 * rows, constrained=True)  # its row names are as long as they come
        order = sorted(("session", "hour", "won"), key=lambda measure: measure != self.ranked_by)
        panels = dict(zip(order, figure.subplots(1, 3, sharey=True,
                                                 width_ratios=[0.7 if measure == "won" else 1 for measure in order])))
        places = list(range(rows))[::-1]
        first = panels[order[0]]
        for measure, means, wheel, name in (("session", self.per_session, self.wheel_per_session, "a session"),
                                            ("hour", self.per_hour, self.wheel_per_hour, "an hour")):
            axes = panels[measure]
            _intervals(axes, means, places, MEAN_COLOUR, "mean net (95% interval)" if measure == "session" else None)
            axes.scatter(wheel, places, marker="D", s=22, color=WHEEL_COLOUR, zorder=3,
                         label="the wheel's expectation" if measure == "session" else None)
            axes.axvline(0, color="black", linewidth=1)
            axes.set_xlabel(f"net {name}")
        won_axes = panels["won"]
        _intervals(won_axes, [Interval(100 * w.value, 100 * w.low, 100 * w.high) for w in self.won], places,
                   "tab:green", "won sessions (95% interval)")
        won_axes.set_xlabel("won sessions, %")
        first.set_facecolor("#eef3fa")
        first.set_xlabel(f"{first.get_xlabel()} (ranked by)")
        first.set_yticks(places, [textwrap.shorten(f"{rank}. {text}", 70)
                                  for rank, text in enumerate(self.labels, start=1)], fontsize=8)
        figure.suptitle(_wrapped(self.title), fontsize=10)
        _legend_below(figure, [panels["session"], won_axes])
        return _save(figure, path)


def _intervals(axes, intervals: Sequence[Interval], places: list[int], colour: str, label: str | None) -> None:
    values = [interval.value for interval in intervals]
    below = [0 if math.isnan(i.low) else i.value - i.low for i in intervals]
    above = [0 if math.isnan(i.high) else i.high - i.value for i in intervals]
    axes.errorbar(values, places, xerr=[below, above], fmt="o", color=colour, capsize=3, markersize=4, label=label)


def draw_all(charts: Sequence[tuple[Path, Chart]], processes: int) -> list[Path]:
    """Draws every chart to its path, on up to `processes` processes of their own when there are many
    charts, in this one otherwise (a process costs as much to start as a few charts to draw); the paths
    drawn. An interruption ends the drawing at once: the charts drawn by then are kept, no other is left,
    whole or in part."""
    if processes <= 1 or len(charts) < CHARTS_WORTH_A_PROCESS:
        drawn = []
        with contextlib.suppress(KeyboardInterrupt), interruption.raising():
            for path, chart in charts:
                drawn.append(chart.draw(path))
        return drawn
    if interruption.take():  # before the drawing began
        return []
    context = multiprocessing.get_context("spawn")
    resource_tracker.started()
    with SignalsHeldPool(min(processes, len(charts)), mp_context=context,
                         initializer=stopping.ended_with_the_command) as pool:
        futures = [pool.submit(_draw, chart, path) for path, chart in charts]
        if not _every_one_done(futures):
            end_processes(pool)  # those drawing too: the files they were writing are removed below
            for path, _ in charts:
                for leftover in left_behind(path):
                    leftover.unlink(missing_ok=True)
            return [path for path, _ in charts if path.exists()]
    found = [future.result() for future in futures]
    for result in found:
        if isinstance(result, tuple):
            raise WriteError(*result)
    return found


def _every_one_done(futures: list[concurrent.futures.Future]) -> bool:
    """Waits until every future is done (True), or an interruption comes (False). Interruptions are taken
    between looks, as the wait for the workers takes them (see workers.Workers.collect)."""
    with interruption.deferred():
        while not all(future.done() for future in futures):
            if interruption.take():
                return False
            time.sleep(POLL_SECONDS)
    return True


def _draw(chart: Chart, path: Path) -> Path | tuple[Path, str]:
    """A chart drawn in a process of the pool: its path, or the file and the reason of a write refused
    (sent back as plain values, which an exception with a signature of its own does not survive)."""
    try:
        return chart.draw(path)
    except WriteError as error:
        return error.path, error.reason
