"""Plays Quorvane on the simulated table, from the installation to the odds, with no input needed.

    python simulated_host/demo.py [options]        (`make demo ARGS="..."` runs it)

1. installs the strategy into a working copy of the stand-in interface (`ui/`) by importing
   `Add_strategy_Quorvane` as the host's bundle does, and shows what the page gained;
2. submits the form as the interface would: the form data goes into
   <APPDATA>/Kelmora_Roulette/form_data.txt, APPDATA pointing into the session folder;
3. plays a live run from that form data (`Quorvane_Strategy` with `number` 0) on the simulated
   table, on its simulated clock (or at the table's real pace with --real-pace);
4. estimates the chance of the same settings to reach the goal (`Quorvane_Percentage`) and
   searches the table's chips for the best base unit (`Quorvane_Optimal_Base_Unit`);
5. prints a summary: the run's outcome and why it stopped, the table's own ledger beside the
   run's balance, the odds with their confidence intervals, every chip's estimate, and where the
   records, every spin (spins.csv), the report and the chart are;
6. backtests the same settings over 1000 sessions of the real strategy, beside the estimate.

Ctrl-C ends a session cleanly, and so do SIGTERM (`kill`) and SIGHUP (a closed terminal): during the
live run, with what the table's ledger holds of the spins played and their chart; during the
estimates, with the run's whole summary; during the backtest, with the sessions finished so far.
The exit status is the signal's, as a shell reports it (130 for Ctrl-C).

The script runs with its own folder (simulated_host/) first on the module path, so `Quorvane`
imports the stand-in `Spinwright` and `Live_Graph` beside it; the plug-in's modules come from
the interpreter's environment (`make demo` builds and installs them).
"""

import sys

if __name__ == "__main__":  # from the first line, in the imports too, a signal ends the demo in one line with its status
    try:
        from session import interruption

        interruption.ended_at_once("demo: interrupted ({})")
    except KeyboardInterrupt:  # in the moment before
        print("demo: interrupted (Ctrl-C)", file=sys.stderr)
        sys.exit(130)

import argparse  # noqa: E402
import contextlib  # noqa: E402
import os  # noqa: E402
import shutil  # noqa: E402
import time  # noqa: E402
from collections.abc import Iterator  # noqa: E402
from pathlib import Path  # noqa: E402

import simulated_table as sim  # noqa: E402
from session import interruption  # noqa: E402
from session.command_line import Parser, amount_text, folder_option, seed_option  # noqa: E402
from session.console import until_the_reader_leaves  # noqa: E402
from session.estimate_cost import EstimateCost, counted_plays, estimate_cost, search_cost  # noqa: E402
from session.interface import form_choices, table_value  # noqa: E402
from session.output import new_numbered_folder  # noqa: E402
from session.progress import SpinProgress, strategy_voice  # noqa: E402
from session.settings import ANY_EVEN_BET, SettingsError, add_settings_arguments, check_settings  # noqa: E402
from session.start_signal import told_costs  # noqa: E402
from session.summary import PLAYS, LiveRun, print_interrupted_run, print_summary  # noqa: E402
from simulated_table.whole_file import WriteError  # noqa: E402

HERE = Path(__file__).resolve().parent
CURRENCY, VERSION, PLAYER = "USD", "demo", "player@example.com"


class DemoError(Exception):
    """A step that did not do what it should, or an output folder the demo cannot use."""


# --- options ---------------------------------------------------------------------------------------

def parse_options(argv: list[str]) -> argparse.Namespace:
    parser = Parser(prog="demo", description="Plays Quorvane on the simulated table: installation, form, live run, "
                                             "odds. Names may be typed in any case.")
    add_settings_arguments(parser)
    parser.add_argument("--seed", type=seed_option, default=7, help="seeds the table's wheel and the estimates")
    parser.add_argument("--live-stats", action=argparse.BooleanOptionalAction, default=True,
                        help="feed the live statistics window, drawn to a PNG chart at the end")
    parser.add_argument("--real-pace", action="store_true",
                        help="play at the table's real pace (35 seconds a spin) instead of on a simulated clock")
    parser.add_argument("--output", type=folder_option, default=Path("demo-output"), metavar="FOLDER",
                        help="the folder that gets a new session folder for each run")
    options = parser.parse_args(argv)
    try:
        check_settings(options)
    except SettingsError as error:
        parser.error(str(error))
    return options


# --- 1. the interface --------------------------------------------------------------------------------

def install_strategy(ui: Path) -> dict[str, list[tuple[str, str]]]:
    """Installs the strategy into a copy of the stand-in interface, as the host's bundle imports the
    installer (its files in the folder `sys._MEIPASS` names), and returns the page's choices."""
    shutil.copytree(HERE / "ui", ui)
    sys._MEIPASS = str(ui)
    try:
        import Add_strategy_Quorvane  # noqa: F401  (importing it is the installation)
    finally:
        del sys._MEIPASS
    choices = form_choices(ui / "index.html")
    script = (ui / "scripts.js").read_text(encoding="utf-8")
    missing = [what for what, present in (
        ('the entry "Quorvane" in the strategy choice', ("Quorvane", "Quorvane") in choices["option_menu_strategy"]),
        ("the even-bet sub-menu", "option_menu_zephrant_even_bet" in choices),
        ("the dozen-bet sub-menu", "option_menu_zephrant_dozen_bet" in choices),
        ("the script that shows them", "toggleZephrantDeluxeOptions();" in script
         and "function toggleZephrantDeluxeOptions()" in script),
    ) if not present]
    if missing:
        raise DemoError(f"the installation left out {', '.join(missing)} in {ui}")
    return choices


def show_installation(ui: Path, choices: dict[str, list[tuple[str, str]]]) -> None:
    def labels(select: str) -> str:
        return ", ".join(label for value, label in choices[select] if value)

    print(f"   strategy choice: {labels('option_menu_strategy')}")
    print(f"   even-bet sub-menu: {labels('option_menu_zephrant_even_bet')}")
    print(f"   dozen-bet sub-menu: {labels('option_menu_zephrant_dozen_bet')}")
    print("   scripts.js: toggleWaitZephrantDeluxeOptions() and toggleZephrantDeluxeOptions() run when the page loads")
    print(f"   open {ui / 'index.html'} in a browser and choose the strategy Quorvane to see its sub-menus")


# --- 2. the form -------------------------------------------------------------------------------------

def submit_form(appdata: Path, options: argparse.Namespace, choices: dict[str, list[tuple[str, str]]]) -> Path:
    """The form data the interface stores when the user submits the form with these choices."""
    for select, value in (("option_menu_table", table_value(options.casino, options.table)),
                          ("option_menu_zephrant_even_bet", options.even_bet),
                          ("option_menu_zephrant_dozen_bet", options.dozen_bet)):
        if value not in (offered for offered, _ in choices[select]):
            raise DemoError(f"the installed form offers no {value!r} in {select}")
    return sim.write_form_data(appdata, options.even_bet, options.dozen_bet, str(options.wait) if options.wait else "",
                               option_menu_table=table_value(options.casino, options.table),
                               base_unit=str(options.base_unit), initial_balance=str(options.balance),
                               goal=str(options.goal), max_loss=str(options.loss_limit),
                               option_menu_strategy="Quorvane")


# --- 3. the live run ---------------------------------------------------------------------------------

def chart_notes(options: argparse.Namespace) -> sim.ChartNotes:
    """The settings under the chart's title, and the balances at which the run stops, as it rounds them."""
    wait = f"wait {options.wait}" if options.wait else "no wait"
    money = amount_text
    settings = (f"{options.even_bet}, {options.dozen_bet}, {wait}; base unit {money(options.base_unit)}, goal "
                f"+{money(options.goal)}, loss limit -{money(options.loss_limit)}, chips "
                f"{', '.join(map(money, options.chips))}; seed {options.seed}")
    balance = round(options.balance, 2)
    return sim.ChartNotes(settings, sim.Levels(goal=balance + round(options.goal, 2),
                                               loss_limit=balance - round(options.loss_limit, 2)))


def seat_table(options: argparse.Namespace, session: Path) -> sim.Table:
    """The simulated table seated in place of the host's, printing the run's progress as it spins."""
    clock = sim.RealClock() if options.real_pace else sim.SimulatedClock()
    progress = SpinProgress(options.balance, every=1 if options.real_pace else 10)
    print(progress.heading())
    return sim.seat(sim.Table(options.casino, options.table, CURRENCY, folder=session, seed=options.seed,
                              chips=options.chips, clock=clock, on_spin=progress, chart_notes=chart_notes(options),
                              keep_spins=False, log_spins_from=options.balance))


def play_live_run(quorvane, options: argparse.Namespace, table: sim.Table, appdata: Path) -> LiveRun:
    """`Quorvane_Strategy` with `number` 0, which reads and consumes the form data, on the seated table."""
    os.environ["APPDATA"] = str(appdata)
    quorvane.time = table.clock
    started = time.perf_counter()
    try:
        quorvane.Quorvane_Strategy(options.casino, options.table, CURRENCY, options.base_unit, options.balance,
                                   options.goal, options.loss_limit, 0, PLAYER, VERSION, options.live_stats)
    finally:  # every spin played is on record, however the run ended
        with interruption.deferred():
            table.write_spin_log(options.balance)
    seconds = time.perf_counter() - started
    spins, balances = sim.read_series(table.records_folder)
    (record,) = sim.read_runs(table.records_folder)
    return LiveRun(table, record["outcome"], spins, balances, seconds, table.steps_asked)


# --- 4. the odds -------------------------------------------------------------------------------------

def search_base_unit(quorvane, table: sim.Table, options: argparse.Namespace) -> tuple[tuple, list] | str:
    """Runs the base-unit search once, recording the estimate of each candidate it estimates: the
    search looks `Quorvane_Percentage` up for every candidate, so a recording stand-in is bound
    for as long as it runs. Returns its answer and (chip, estimate or None) for every chip; why it
    is not made where its cost is beyond reason."""
    cost = search_cost(tuple(table.get_base_units(options.casino, options.table, CURRENCY)), options.balance,
                       options.goal, options.loss_limit)
    if not cost.within_reason:
        print(f"   {cost.refusal()}")
        return NOT_MADE
    estimate = quorvane.Quorvane_Percentage
    estimated = []

    def recording_estimate(base_unit, *arguments):
        started = time.perf_counter()
        with plays_shown(quorvane, estimate_cost(base_unit, options.balance, options.goal, options.loss_limit)):
            percentage = estimate(base_unit, *arguments)
        estimated.append((base_unit, percentage))
        print(f"   base unit {amount_text(base_unit)}: {percentage:.2f}% ({time.perf_counter() - started:.2f} s)",
              flush=True)
        return percentage

    if cost.long:
        print(f"   {cost.told()}", flush=True)
    quorvane.Quorvane_Percentage = recording_estimate
    try:
        best = quorvane.Quorvane_Optimal_Base_Unit(options.casino, options.table, CURRENCY, options.balance,
                                                   options.goal, options.loss_limit, "demo")
    finally:
        quorvane.Quorvane_Percentage = estimate
    candidates = []
    for chip in table.get_base_units(options.casino, options.table, CURRENCY):
        found = next((percentage for base_unit, percentage in estimated if base_unit == chip), None)
        candidates.append((chip, found))
    return best, candidates


# --- the session -------------------------------------------------------------------------------------

def new_session_folder(output: Path) -> Path:
    try:
        return new_numbered_folder(output, "session")
    except OSError as error:
        raise DemoError(f"cannot make a session folder in {output}: {error.strerror or error}") from None


def estimate_goal(quorvane, options: argparse.Namespace) -> tuple[float, float] | str:
    """The estimate for the run's own settings, and the seconds it took; why it is not made where its cost
    is beyond reason."""
    cost = estimate_cost(options.base_unit, options.balance, options.goal, options.loss_limit)
    if not cost.within_reason:
        print(f"   {cost.refusal()}")
        return NOT_MADE
    started = time.perf_counter()
    with plays_shown(quorvane, cost):
        percentage = quorvane.Quorvane_Percentage(options.base_unit, options.balance, options.goal,
                                                  options.loss_limit, "demo")
    return percentage, time.perf_counter() - started


NOT_MADE = "its plays would take longer than an estimate may, as said above"


@contextlib.contextmanager
def plays_shown(quorvane, cost: EstimateCost) -> Iterator[None]:
    """A long estimate (or search) says its cost and shows its progress, play by play, as it runs."""
    if not cost.long:
        yield
        return
    from backtest.play.progress import Progress  # beside this script, like the simulated host

    print(f"   {cost.told()}", flush=True)
    progress = Progress(cost.plays, stream=sys.stdout, unit="play")
    try:
        with counted_plays(quorvane, progress):
            yield
    finally:
        progress.close()


def print_heading(options: argparse.Namespace, session: Path) -> None:
    """The settings, and what a wait costs, before anything plays."""
    wait = f"wait {options.wait}" if options.wait else "no wait"
    print(f"Quorvane on {options.casino}, {options.table}: {options.even_bet}, {options.dozen_bet}, {wait}")
    money = amount_text
    print(f"   base unit {money(options.base_unit)}, balance {money(options.balance)}, goal {money(options.goal)}, "
          f"loss limit {money(options.loss_limit)}, seed {options.seed}, session folder {session}")
    for told in told_costs([(options.even_bet, options.wait)]):
        print(f"   {told}")


def run(options: argparse.Namespace) -> int:
    started = time.perf_counter()
    session = new_session_folder(options.output)
    print_heading(options, session)

    print(f"\n1. Installing the strategy into the interface ({session / 'ui'})")
    choices = install_strategy(session / "ui")
    show_installation(session / "ui", choices)

    print("\n2. Submitting the form")
    form = submit_form(session / "appdata", options, choices)
    print(f"   {form}: {form.read_text(encoding='ascii')}")
    if options.even_bet == ANY_EVEN_BET and not options.wait:
        print(f'   without a wait, "{ANY_EVEN_BET}" plays as "Zephrant FTW Color"')

    import Quorvane  # imports the stand-in Spinwright and Live_Graph beside this script

    with strategy_voice(Quorvane):
        interrupted = play_and_estimate(Quorvane, options, session, form)
    print(f"   took {time.perf_counter() - started:.1f} s")
    return interruption.exit_status() if interrupted or interruption.came() else 0


def play_and_estimate(quorvane, options: argparse.Namespace, session: Path, form: Path) -> bool:
    """Steps 3 to 6 and the summary. Ctrl-C ends the session cleanly: during the live run, with what the
    table's ledger holds of the spins played; during the estimates, with the run's whole summary; during
    the backtest, with the sessions finished so far. Returns whether the session was interrupted."""
    pace = "at the table's real pace" if options.real_pace else "on the simulated clock"
    print(f"\n3. Playing the live run from the form data, {pace}")
    table = seat_table(options, session)
    try:
        live_run = play_live_run(quorvane, options, table, session / "appdata")
    except KeyboardInterrupt:
        print_interrupted_run(options, table)
        return True

    estimate = search = None
    try:
        with interruption.raising():  # one that came while the run's records were written stops here
            print(f"\n4. Estimating the chance to reach the goal over {PLAYS} simulated plays")
            quorvane.random.seed(options.seed)  # the plays draw from the interpreter's shared generator
            estimate = estimate_goal(quorvane, options)
            print("\n5. Searching the table's chips for the best base unit")
            search = search_base_unit(quorvane, live_run.table, options)
    except KeyboardInterrupt:
        print(f"\n   interrupted ({interruption.cause()}): the estimates not made are left out of the summary")
    print_summary(options, form, live_run, estimate, search)
    if search is None:
        return True
    return print_backtest(options, None if isinstance(estimate, str) else estimate[0])


def print_backtest(options: argparse.Namespace, percentage: float | None) -> bool:
    """Step 6: the same settings over many sessions of the real strategy, beside the estimate.
    Returns whether Ctrl-C cut it short."""
    from backtest import demo_step  # beside this script, like the simulated host

    print(f"\n6. Backtesting the same settings over {demo_step.SESSIONS} sessions of the real strategy", flush=True)
    lines, interrupted = demo_step.same_settings(options, percentage)
    print("\n".join(lines))
    return interrupted


def main(argv: list[str]) -> int:
    options = parse_options(argv)
    with interruption.signals_as_ctrl_c():
        try:
            return run(options)
        except (DemoError, WriteError) as error:
            print(f"demo: error: {error}", file=sys.stderr)
            return 1
        except KeyboardInterrupt:  # before the live run, or a second interruption while a session is summed up
            print(f"\ndemo: interrupted ({interruption.cause()})", file=sys.stderr)
            return interruption.exit_status()


if __name__ == "__main__":
    sys.exit(until_the_reader_leaves(lambda: main(sys.argv[1:])))
