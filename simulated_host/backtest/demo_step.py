"""The demo's last step: the same settings over many sessions, beside the plug-in's estimate."""

import argparse

from .command import every_core, play
from .estimate import PLAYS, Estimate
from .report import combination_lines
from .sample_statistics import wilson
from .settings import Settings

SESSIONS = 1000


def same_settings(options: argparse.Namespace, percentage: float, sessions: int = SESSIONS) -> list[str]:
    """The backtest of the demo's settings (seeded with its seed), with the estimate it made."""
    backtest = play([Settings.from_options(options)], sessions, options.seed, every_core(), show_progress=False)
    (summary,) = backtest.summaries
    estimate = Estimate(wilson(round(percentage * PLAYS / 100), PLAYS))
    return [*combination_lines(summary, estimate, replayed=False),
            f"   ({sessions} sessions on {every_core()} worker(s) in {backtest.seconds:.1f} s; `make backtest` plays "
            "more, with charts)"]
