"""The backtest command: many sessions of the real strategy with the player's own settings.

    PYTHONPATH=simulated_host python -m backtest [options]     (`make backtest ARGS="..."` runs it)

Every setting of the demo takes one or more values (`all` for every even-bet or dozen-bet
option); every combination of them plays the same sessions, on the same table seeds, and the
report ranks them by their mean net result.
"""

import argparse
import os
import re
import sys
import time
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from pathlib import Path

import simulated_table as sim
from simulated_table.whole_file import WriteError

from .analysis import Analysis, Run, analyse
from .comparison import RANKINGS
from .estimate import Estimate, estimate
from .outputs import write_data, write_views
from .progress import Progress
from .recording import Recording, RecordingError, read_recording
from .report import describe, text_report
from .runner import Gathered, Plan, executor, gather
from .settings import (CASINOS, DOZEN_BETS, EVEN_BETS, TABLE_NAMES, Settings, amount_option, chips_option,
                       combinations, wait_option)
from .summary import Summary, summarise_all


def every_core() -> int:
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1


def whole_number(least: int) -> Callable[[str], int]:
    def parse(text: str) -> int:
        if not re.fullmatch(r"\d+", text) or int(text) < least:
            raise argparse.ArgumentTypeError(f"{text!r} is not a whole number from {least} up")
        return int(text)

    return parse


def parser() -> argparse.ArgumentParser:
    defaults = Settings()
    parser = argparse.ArgumentParser(
        prog="backtest", formatter_class=argparse.ArgumentDefaultsHelpFormatter,
        description="Plays Quorvane_Strategy, unchanged, over many sessions on simulated tables (or a recorded "
                    "history) and reports how the settings fare. Each setting takes one or more values; every "
                    "combination plays the same sessions.")
    setting = parser.add_argument_group("settings (as in the demo; one or more values each)")
    setting.add_argument("--casino", nargs="+", choices=CASINOS, default=[defaults.casino], metavar="NAME",
                         help=f"any of {', '.join(CASINOS)}")
    setting.add_argument("--table", nargs="+", choices=TABLE_NAMES, default=[defaults.table], metavar="NAME",
                         help=f"any of {', '.join(TABLE_NAMES)}, as the casino offers it; "
                              f"{', '.join(sim.LA_PARTAGE_TABLES)} are la partage tables")
    setting.add_argument("--even-bet", nargs="+", choices=("all", *EVEN_BETS), default=[defaults.even_bet],
                         metavar="OPTION", help=f"'all' or any of {', '.join(EVEN_BETS)}")
    setting.add_argument("--dozen-bet", nargs="+", choices=("all", *DOZEN_BETS), default=[defaults.dozen_bet],
                         metavar="OPTION", help=f"'all' or any of {', '.join(DOZEN_BETS)}")
    setting.add_argument("--wait", nargs="+", type=wait_option, default=[defaults.wait], metavar="SPINS",
                         help="spins of start signal before the even-money bet (0: none)")
    for name, value, what in (("base-unit", defaults.base_unit, "the stake of progression step 0"),
                              ("balance", defaults.balance, "the balance at the start"),
                              ("goal", defaults.goal, "the profit at which a session stops"),
                              ("loss-limit", defaults.loss_limit, "the loss at which a session stops"),
                              ("even-money-limit", defaults.even_money_limit, "the table's stake limit on an "
                                                                              "even-money chance"),
                              ("dozen-limit", defaults.dozen_limit, "the table's stake limit on a dozen")):
        setting.add_argument(f"--{name}", nargs="+", type=amount_option, default=[value], metavar="AMOUNT",
                             help=what)
    setting.add_argument("--chips", nargs="+", type=chips_option, default=[defaults.chips], metavar="VALUES",
                         help="the table's chip values, comma-separated")
    run = parser.add_argument_group("the run")
    run.add_argument("--sessions", type=whole_number(1), default=10000, help="sessions per combination")
    run.add_argument("--seed", type=int, default=7,
                     help="session i plays a table seeded from this seed and i alone (and seeds the estimate)")
    run.add_argument("--workers", type=whole_number(1), default=every_core(), help="worker processes")
    run.add_argument("--scheduler", metavar="ADDRESS",
                     help="play on a Dask distributed cluster instead, e.g. tcp://10.0.0.5:8786")
    run.add_argument("--spins", type=Path, metavar="FILE",
                     help="replay a recorded history (one result per line, or a CSV with a 'result' column)")
    run.add_argument("--output", type=Path, default=Path("backtest-output"),
                     help="the folder that gets a new numbered run folder for each run")
    run.add_argument("--rank-by", choices=RANKINGS, default="session",
                     help="rank the combinations by their mean net a session, their net an hour at the table's "
                          "rhythm, or their share of won sessions")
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


def parse(argv: Sequence[str]) -> Command:
    """The command's settings and run, every problem explained before anything is played."""
    arguments_parser = parser()
    arguments = arguments_parser.parse_args(argv)
    values = {name: _unique(getattr(arguments, name)) for name in ("casino", "table", "wait", "base_unit", "balance",
                                                                     "goal", "loss_limit", "chips", "even_money_limit",
                                                                     "dozen_limit")}
    values["even_bet"] = list(EVEN_BETS) if "all" in arguments.even_bet else _unique(arguments.even_bet)
    values["dozen_bet"] = list(DOZEN_BETS) if "all" in arguments.dozen_bet else _unique(arguments.dozen_bet)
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
    return Command(playable, arguments.sessions, arguments.seed, arguments.workers, arguments.scheduler, recording,
                   arguments.output, arguments.rank_by)


def _unique(values: list) -> list:
    return list(dict.fromkeys(values))


@dataclass(frozen=True)
class Backtest:
    gathered: Gathered
    summaries: list[Summary]
    seconds: float


def play(combinations_: Sequence[Settings], sessions: int, seed: int, workers: int, scheduler: str | None = None,
         recording: Recording | None = None, show_progress: bool = True) -> Backtest:
    """Plays every combination's sessions and summarises them; Ctrl-C keeps what finished."""
    started = time.perf_counter()
    plan = Plan(list(combinations_), sessions, seed, recording)
    total, unit = plan.work
    progress = Progress(total, unit=unit) if show_progress else None
    try:
        with executor(workers, scheduler) as (pool, slots):
            gathered = gather(plan, pool, slots, progress or (lambda done: None))
    finally:
        if progress is not None:
            progress.close()
    return Backtest(gathered, summarise_all(plan.combinations, gathered.records), time.perf_counter() - started)


def new_run_folder(output: Path) -> Path:
    output.mkdir(parents=True, exist_ok=True)
    number = 1 + max((int(found.group(1)) for path in output.iterdir()
                      if (found := re.fullmatch(r"run-(\d+)", path.name))), default=0)
    folder = output / f"run-{number:03d}"
    folder.mkdir()
    return folder


def estimates(summaries: Sequence[Summary], seed: int) -> dict[int, Estimate]:
    """The plug-in's estimate for each combination, computed once for each set of money settings."""
    by_money: dict[tuple, Estimate] = {}
    found = {}
    for summary in summaries:
        settings = summary.settings
        money = (settings.base_unit, settings.balance, settings.goal, settings.loss_limit)
        if money not in by_money:
            by_money[money] = estimate(settings, seed)
        found[summary.combination] = by_money[money]
    return found


def main(argv: Sequence[str]) -> int:
    command = parse(argv)
    try:
        folder = new_run_folder(command.output)
    except OSError as error:
        print(f"backtest: error: cannot make a run folder in {command.output}: {error.strerror or error}",
              file=sys.stderr)
        return 1
    where = f"the Dask cluster at {command.scheduler}" if command.scheduler else f"{command.workers} worker(s)"
    source = f"replaying {command.recording.path}" if command.recording else f"seed {command.seed}"
    up_to = "up to " if command.recording else ""
    print(f"Backtest: {up_to}{command.sessions} session(s) of {len(command.combinations)} combination(s), {source}, "
          f"on {where}; run folder {folder}", flush=True)
    try:
        backtest = play(command.combinations, command.sessions, command.seed, command.workers, command.scheduler,
                        command.recording)
    except KeyboardInterrupt:  # before any task could start
        print("backtest: interrupted before any session finished", file=sys.stderr)
        return 130
    run = Run(command.sessions, command.seed, command.workers, command.scheduler,
              None if command.recording is None else str(command.recording.path), round(backtest.seconds, 3),
              backtest.gathered.interrupted, command.rank_by)
    if not backtest.summaries:
        print("backtest: interrupted before any session finished", file=sys.stderr)
        return 130
    analysis = analyse(run, backtest.summaries, backtest.gathered.records, estimates(backtest.summaries, command.seed))
    try:
        data = write_data(folder, analysis, backtest.gathered.records)
    except WriteError as error:
        print_report(analysis)
        return failed_write(error)
    print_report(analysis)
    try:
        *charts, report = write_views(folder, analysis, every_core())
    except WriteError as error:
        return failed_write(error)
    print(f"\nThe whole report: {report}\nIn {folder}: {', '.join(path.name for path in data)} and {len(charts)} "
          f"chart(s) ({backtest.seconds:.1f} s of play)")
    return 130 if backtest.gathered.interrupted else 0


def print_report(analysis: Analysis) -> None:
    print()
    print("\n".join(text_report(analysis)))


def failed_write(error: WriteError) -> int:
    print(f"backtest: error: {error}", file=sys.stderr)
    return 1

