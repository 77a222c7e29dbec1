"""The demo's last step: the same settings over many sessions, beside the plug-in's estimate."""

import argparse

from session import interruption
from session.sample_statistics import wilson

from .command import every_core, play
from .figures.estimate import PLAYS, Estimate
from .outputs.report import combination_lines
from .play.settings import Settings

SESSIONS = 1000


def same_settings(options: argparse.Namespace, percentage: float | None,
                  sessions: int = SESSIONS) -> tuple[list[str], bool]:
    """The lines of the backtest of the demo's settings (seeded with its seed), with the estimate the
    demo made (None: not made), and whether Ctrl-C cut it short (the sessions finished by then are
    summarised)."""
    backtest = play([Settings.from_options(options)], sessions, options.seed, every_core(), show_progress=False)
    interrupted, loss = backtest.gathered.interrupted, backtest.gathered.loss
    stopped = f"play stopped: {loss.said}" if loss else f"interrupted ({interruption.cause()})"
    if not backtest.summaries:
        return [f"   {stopped} before any session finished"], interrupted
    (summary,) = backtest.summaries
    estimate = None if percentage is None else Estimate(wilson(round(percentage * PLAYS / 100), PLAYS))
    cut_short = [f"   {stopped}: the {summary.sessions} sessions finished by then"] if interrupted else []
    return [*cut_short, *combination_lines(summary, estimate, replayed=False),
            f"   ({summary.sessions} sessions on {every_core()} worker(s) in {backtest.seconds:.1f} s; `make backtest` "
            "plays more, with charts)"], interrupted
