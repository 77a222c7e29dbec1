"""The backtest command: many sessions of the real strategy with the player's own settings.

    PYTHONPATH=simulated_host python -m backtest [options]     (`make backtest ARGS="..."` runs it)

Every setting of the demo takes one or more values (`all` for every even-bet or dozen-bet
option); every combination of them plays the same sessions, on the same table seeds, and the
report ranks them by their mean net result.
"""

import argparse
import contextlib
import os
import re
import sys
import time
from collections.abc import Iterator, Sequence
from dataclasses import dataclass, replace
from pathlib import Path

from session import interruption
from session.command_line import (Parser, amount_option, file_option, folder_option, name_option, seed_option,
                                  whole_number_option)
from session.output import new_numbered_folder, removed_if_empty
from session.settings import DOZEN_BETS, EVEN_BETS, EVERY_OPTION, add_settings_arguments
from session.start_signal import told_costs
from simulated_table.whole_file import WriteError

from .combinations import combinations
from .figures.analysis import Analysis, Run, analyse
from .figures.comparison import RANKINGS
from .figures.estimate import Estimate, cost, estimate, refusals
from .figures.plan import DEFAULT_HOURS, MOST_HOURS, PlayerPlan, default_plan
from .figures.summary import Summary, summarise_all
from .outputs.report import describe, text_report
from .outputs.run_folder import write_data, write_views
from .play.progress import Progress
from .play.recording import SCREEN, Recording, RecordingError, read_recording
from .play.runner import Gathered, Plan, first_session_finishes, gather, worker_ready
from .play.settings import Settings
from .play.workers import Ending, Workers, WorkersError, opened


# The exit status of a run whose workers were lost (sysexits' EX_UNAVAILABLE: a service it needs went away); an
# interruption by a signal keeps the signal's.
LOST_STATUS = 69


def every_core() -> int:
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1


SESSIONS_MOST = 1_000_000_000  # sessions per combination
WORKERS_MOST = 10_000


def hours_option(text: str) -> float:
    if not re.fullmatch(r"\d+(\.\d*)?|\.\d+", text.strip()) or not 0 < float(text) <= MOST_HOURS:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of hours above 0 and at most {MOST_HOURS} (a year "
                                         "at the table, day and night), e.g. 10 or 2.5")
    return float(text)


def parser() -> Parser:
    parser = Parser(
        prog="backtest",
        description="Plays Quorvane_Strategy, unchanged, over many sessions on simulated tables (or a recorded "
                    "history) and reports how the settings fare. Each setting takes one or more values, separated "
                    "by spaces; every combination plays the same sessions. Names may be typed in any case.")
    add_settings_arguments(parser.add_argument_group("settings (as in the demo; one or more values each)"),
                           several=True, table_limits=True)
    run = parser.add_argument_group("the run")
    run.add_argument("--sessions", type=whole_number_option(1, SESSIONS_MOST), default=10000,
                     help="sessions per combination")
    run.add_argument("--seed", type=seed_option, default=7,
                     help="session i plays a table seeded from this seed and i alone (and seeds the estimate)")
    run.add_argument("--workers", type=whole_number_option(1, WORKERS_MOST), default=every_core(),
                     help="worker processes (default: one per core, %(default)s here; more than the usable cores, "
                          "which as many keep busy, are capped to them)")
    run.add_argument("--scheduler", metavar="ADDRESS",
                     help="play on a Dask distributed cluster instead, e.g. tcp://10.0.0.5:8786")
    run.add_argument("--spins", type=file_option, metavar="FILE",
                     help="replay a recorded history (one result per line, or a CSV with a 'result' column)")
    run.add_argument("--output", type=folder_option, default=Path("backtest-output"), metavar="FOLDER",
                     help="the folder that gets a new numbered run folder for each run")
    run.add_argument("--rank-by", type=name_option("a ranking", RANKINGS), default="session", metavar="|".join(RANKINGS),
                     help="rank the combinations by their mean net a session, their net an hour at the table's "
                          "rhythm, or their share of won sessions")
    plan = parser.add_argument_group("your plan (its figures for every setting; report.html works out any other)")
    plan.add_argument("--bankroll", type=amount_option(), metavar="AMOUNT",
                      help="the money you bring for all your play (default: the largest --balance, so that every "
                           "setting can begin a session)")
    plan.add_argument("--hours", type=hours_option, default=DEFAULT_HOURS, metavar="HOURS",
                      help="how long you mean to play in all, in hours at the table: sessions one after another "
                           "until it is used up")
    return parser


@dataclass(frozen=True)
class Command:
    combinations: list[Settings]
    sessions: int
    seed: int
    workers: int
    scheduler: str | None
    recording: Recording | None
    output: Path
    rank_by: str = "session"
    plan: PlayerPlan | None = None  # None: the default plan for the combinations


def parse(argv: Sequence[str]) -> Command:
    """The command's settings and run, every problem explained before anything is played."""
    arguments_parser = parser()
    arguments = arguments_parser.parse_args(argv)
    values = {name: _unique(getattr(arguments, name)) for name in ("casino", "table", "wait", "base_unit", "balance",
                                                                     "goal", "loss_limit", "chips", "even_money_limit",
                                                                     "dozen_limit")}
    values["even_bet"] = list(EVEN_BETS) if EVERY_OPTION in arguments.even_bet else _unique(arguments.even_bet)
    values["dozen_bet"] = list(DOZEN_BETS) if EVERY_OPTION in arguments.dozen_bet else _unique(arguments.dozen_bet)
    playable, rejected = combinations(values)
    if not playable and len(rejected) == 1:
        arguments_parser.error(rejected[0].reason)
    for left in rejected:
        print(f"backtest: left out {describe(left.settings)}: {left.reason}", file=sys.stderr)
    if not playable:
        arguments_parser.error("no combination of these settings can be played")
    recording = None
    if arguments.spins is not None:
        try:
            recording = read_recording(arguments.spins)
        except RecordingError as error:
            arguments_parser.error(str(error))
    bankroll = default_plan(settings.balance for settings in playable).bankroll
    plan = PlayerPlan(bankroll if arguments.bankroll is None else arguments.bankroll, float(arguments.hours))
    return Command(playable, arguments.sessions, arguments.seed, usable_workers(arguments.workers), arguments.scheduler,
                   recording, arguments.output, arguments.rank_by, plan)


def usable_workers(asked: int) -> int:
    """At most a worker a usable core: a session keeps its core busy, so more workers only share the cores, and
    each holds some 35 MB (a mistyped --workers 1000 would take tens of GB). More are capped, with a word."""
    cores = every_core()
    if asked <= cores:
        return asked
    print(f"backtest: --workers {asked} is more than the {cores} usable core(s), which {cores} workers keep busy: "
          f"playing on {cores}", file=sys.stderr)
    return cores


def _unique(values: list) -> list:
    return list(dict.fromkeys(values))


@dataclass(frozen=True)
class Backtest:
    gathered: Gathered
    summaries: list[Summary]
    seconds: float


def play(combinations_: Sequence[Settings], sessions: int, seed: int, workers: int, scheduler: str | None = None,
         recording: Recording | None = None, show_progress: bool = True) -> Backtest:
    """Plays every combination's sessions and summarises them; an interruption keeps what finished."""
    with opened(workers, scheduler, worker_ready) as playing:
        return play_on(playing, Plan(list(combinations_), sessions, seed, recording), show_progress)


def play_on(workers: Workers, plan: Plan, show_progress: bool = True) -> Backtest:
    """Plays the plan and summarises what finished. An interruption waits to be taken by the wait for the
    workers, which stops them, so that none is lost between the tasks' start and the summaries."""
    started = time.perf_counter()
    total, unit = plan.work
    with interruption.deferred():
        progress = Progress(total, unit=unit) if show_progress else None
        try:
            gathered = gather(plan, workers, progress or (lambda done: None))
        finally:
            if progress is not None:
                progress.close()
        if progress is not None and gathered.interrupted:
            progress.stopped(interruption.cause(), len(gathered.records), gathered.ending is Ending.ENDED,
                             gathered.loss and gathered.loss.said)
        summaries = summarise_all(plan.combinations, gathered.records)
    return Backtest(gathered, summaries, time.perf_counter() - started)


class RunFolderError(Exception):
    """An output folder that cannot take a run folder."""


def new_run_folder(output: Path) -> Path:
    return new_numbered_folder(output, "run")


@contextlib.contextmanager
def run_folder(output: Path) -> Iterator[Path]:
    """A new run folder, removed again if the run ends with nothing written into it."""
    try:
        folder = new_run_folder(output)
    except OSError as error:
        raise RunFolderError(f"cannot make a run folder in {output}: {error.strerror or error}") from None
    with removed_if_empty(folder):
        yield folder


def estimates(summaries: Sequence[Summary], seed: int) -> dict[int, Estimate]:
    """The plug-in's estimate for each combination, computed once for each set of money settings. An
    interruption leaves the rest out: they are not made."""
    by_money: dict[tuple, Estimate] = {}
    found = {}
    try:
        with interruption.raising():
            for summary in summaries:
                settings = summary.settings
                money = (settings.base_unit, settings.balance, settings.goal, settings.loss_limit)
                if money not in by_money:
                    by_money[money] = estimate(settings, seed)
                if by_money[money] is not None:  # else beyond reason, which was said before play
                    found[summary.combination] = by_money[money]
    except KeyboardInterrupt:
        pass
    return found


def main(argv: Sequence[str]) -> int:
    command = parse(argv)
    with interruption.signals_as_ctrl_c():
        try:
            return run(command)
        except RecordingError as error:
            print(f"backtest: error: {error}", file=sys.stderr)
            return 2
        except (RunFolderError, WorkersError, WriteError) as error:
            print(f"backtest: error: {error}", file=sys.stderr)
            return 1
        except KeyboardInterrupt:
            print(f"backtest: interrupted ({interruption.cause()}) before any session finished", file=sys.stderr)
            return interruption.exit_status()


def run(command: Command) -> int:
    """Plays the command's sessions, then keeps and reports what finished; returns the exit status."""
    for told in told_costs((settings.even_bet, settings.wait) for settings in command.combinations):
        print(told, flush=True)
    for refused in refusals(command.combinations):
        print(f"backtest: {refused}", file=sys.stderr, flush=True)
    command = finishing_over_recording(command)
    with opened(command.workers, command.scheduler, worker_ready) as workers, run_folder(command.output) as folder:
        announce(command, workers, folder)
        with interruption.deferred():  # from play on, what finished is kept and said, whatever comes
            backtest = play_on(workers, Plan(command.combinations, command.sessions, command.seed, command.recording))
            if not backtest.summaries:
                if backtest.gathered.loss is not None and not interruption.came():
                    return LOST_STATUS  # as the progress said
                raise KeyboardInterrupt  # before any session finished
            return report(command, folder, backtest)


def finishing_over_recording(command: Command) -> Command:
    """The command without the combinations that cannot finish a session over its recording, each left out
    with the reason; an error when none can. How long a session lasts is known only by playing it: the first
    session of each combination is played here, before anything else."""
    recording = command.recording
    if recording is None:
        return command
    finishing = [settings for settings in command.combinations if first_session_finishes(settings, recording)]
    after_screen = len(recording.results) - SCREEN
    if not finishing:
        raise RecordingError(f"{recording.path}: {len(recording.results)} results, too few for one finished session: "
                             f"the first {SCREEN} fill the table's screen, and a session played over the "
                             f"{after_screen} after them runs out of results before it ends")
    for settings in command.combinations:
        if settings not in finishing:
            print(f"backtest: left out {describe(settings)}: its first session runs out of the {after_screen} "
                  f"results of {recording.path} after the {SCREEN} that fill the table's screen", file=sys.stderr)
    return replace(command, combinations=finishing)


def announce(command: Command, workers: Workers, folder: Path) -> None:
    recording = command.recording
    source = f"replaying {recording.path} ({len(recording.results)} results)" if recording else f"seed {command.seed}"
    up_to = "up to " if recording else ""
    print(f"Backtest: {up_to}{command.sessions} session(s) of {len(command.combinations)} combination(s), {source}, "
          f"on {workers.described}; run folder {folder}", flush=True)


def report(command: Command, folder: Path, backtest: Backtest) -> int:
    """The estimates, the data, the report and the views. An interruption cuts short the estimates or the
    views (the charts and report.html), never the data; the exit status says it came."""
    found = estimates(backtest.summaries, command.seed)
    loss = backtest.gathered.loss
    within_reason = [summary for summary in backtest.summaries if cost(summary.settings).within_reason]
    interrupted = backtest.gathered.interrupted or len(found) < len(within_reason) or interruption.came()
    by = loss.by if loss else interruption.cause() if interrupted else None
    run = Run(command.sessions, command.seed, command.workers, command.scheduler,
              None if command.recording is None else str(command.recording.path), round(backtest.seconds, 3),
              backtest.gathered.interrupted, command.rank_by, by, command.plan)
    analysis = analyse(run, backtest.summaries, backtest.gathered.records, found, command.combinations)
    try:
        data = write_data(folder, analysis, backtest.gathered.records)
    finally:
        print_report(analysis)
    views = write_views(folder, analysis, every_core())
    if views.report is not None:
        print(f"\nThe whole report: {views.report}")
    if views.not_drawn or views.report is None:
        left_out = f"{len(views.not_drawn)} chart(s) not drawn by then are left out"
        print(f"\nInterrupted ({interruption.cause()}): " + (f"{left_out}, as report.html says" if views.report else
                                                           f"report.html and {left_out}"))
    print(f"In {folder}: {', '.join(path.name for path in data)} and {len(views.charts)} chart(s) "
          f"({backtest.seconds:.1f} s of play)")
    if interruption.came():
        return interruption.exit_status()
    return LOST_STATUS if loss else 0


def print_report(analysis: Analysis) -> None:
    print()
    print("\n".join(text_report(analysis)))


