"""The charts of a backtest, drawn to PNG files with matplotlib's Agg canvas (no screen needed)."""

import math
import textwrap
from collections.abc import Sequence
from pathlib import Path

from simulated_table.whole_file import written_whole

from .report import label
from .session import OUTCOMES, SessionRecord
from .settings import varying
from .summary import Summary

COLOURS = {"Won": "tab:green", "Lost": "tab:red", "Table Limit": "tab:purple", "Tied": "tab:grey",
           "unfinished": "tab:orange"}


def _figure(width: float = 10, height: float = 5):
    # Only the Agg canvas, never pyplot: no screen, no global backend switch for the process.
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(width, height), dpi=100)
    FigureCanvasAgg(figure)
    return figure


def _save(figure, path: Path) -> None:
    with written_whole(path, "wb") as file:
        figure.savefig(file, format="png")


def net_distribution(path: Path, summary: Summary, records: Sequence[SessionRecord], title: str) -> Path:
    """The net result of every finished session, stacked by outcome, with the mean and zero marked."""
    figure = _figure()
    axes = figure.add_subplot()
    finished = [record for record in records if record.finished]
    nets = [record.net for record in finished]
    low, high = min(nets, default=-1), max(nets, default=1)
    bins = min(60, max(10, int(math.sqrt(len(nets)))))
    groups = [(name, [record.net for record in finished if record.outcome == name]) for name in OUTCOMES]
    groups = [(name, values) for name, values in groups if values]
    if groups:
        axes.hist([values for _, values in groups], bins=bins, range=(low, high if high > low else low + 1),
                  stacked=True, color=[COLOURS[name] for name, _ in groups],
                  label=[f"{name} ({len(values)})" for name, values in groups])
    mean = summary.net.mean
    axes.axvline(0, color="black", linewidth=1, label="zero")
    if not math.isnan(mean.value):
        axes.axvline(mean.value, color="tab:blue", linestyle="--", linewidth=1.5,
                     label=f"mean {mean.value:.2f} (95% {mean.low:.2f} to {mean.high:.2f})")
        wheel = summary.expected_return * summary.turnover.mean.value
        axes.axvline(wheel, color="tab:brown", linestyle=":", linewidth=1.5,
                     label=f"the wheel's expectation {wheel:.2f} (its edge on the mean turnover)")
    axes.set_xlabel("net result of a session (final minus initial balance)")
    axes.set_ylabel("sessions")
    axes.set_title(_wrapped(title), fontsize=10)
    axes.legend(loc="upper left", fontsize=8, framealpha=0.9)
    figure.tight_layout()
    _save(figure, path)
    return path


def balance_paths(path: Path, summary: Summary, title: str) -> Path:
    """Up to fifty sessions' balance, spin with chips after spin, with the goal and the loss limit."""
    settings = summary.settings
    figure = _figure()
    axes = figure.add_subplot()
    for balances in summary.paths:
        axes.plot(range(len(balances)), balances, linewidth=0.8, alpha=0.6)
    axes.axhline(settings.balance + settings.goal, color="tab:green", linestyle="--", label="goal")
    axes.axhline(settings.balance - settings.loss_limit, color="tab:red", linestyle="--", label="loss limit")
    axes.axhline(settings.balance, color="grey", linewidth=0.8, label="initial balance")
    axes.set_xlabel("bet (spins with chips on the table)")
    axes.set_ylabel("balance by the table's ledger")
    axes.set_title(_wrapped(f"{title} (the first {len(summary.paths)} sessions)"), fontsize=10)
    axes.legend(loc="lower left", fontsize=8, framealpha=0.9)
    figure.tight_layout()
    _save(figure, path)
    return path


def combinations(path: Path, summaries: Sequence[Summary]) -> Path:
    """Mean net result with its interval, and the share of won sessions with its interval, per combination."""
    names = varying([summary.settings for summary in summaries])
    labels = [label(summary.settings, names) for summary in summaries]
    figure = _figure(10, 1.5 + 0.45 * len(summaries))
    net_axes, won_axes = figure.subplots(1, 2, sharey=True)
    rows = list(range(len(summaries)))[::-1]
    means = [summary.net.mean for summary in summaries]
    net_axes.errorbar([m.value for m in means], rows, xerr=[[m.value - m.low for m in means],
                                                              [m.high - m.value for m in means]],
                      fmt="o", color="tab:blue", capsize=3)
    net_axes.axvline(0, color="black", linewidth=1)
    net_axes.set_yticks(rows, labels, fontsize=8)
    net_axes.set_xlabel("mean net result a session (95% interval)")
    won = [summary.shares["Won"] for summary in summaries]
    won_axes.errorbar([100 * w.value for w in won], rows, xerr=[[100 * (w.value - w.low) for w in won],
                                                                 [100 * (w.high - w.value) for w in won]],
                      fmt="o", color="tab:green", capsize=3)
    won_axes.set_xlabel("won sessions, % (95% interval)")
    figure.suptitle("Combinations, the best mean net result at the top", fontsize=10)
    figure.tight_layout()
    _save(figure, path)
    return path


def _wrapped(title: str) -> str:
    return "\n".join(textwrap.wrap(title, 110))
