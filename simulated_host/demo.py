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
5. prints a summary: the run's outcome against the table's own ledger, the odds with their
   confidence interval, every chip's estimate, and where the records, report and chart are;
6. backtests the same settings over 1000 sessions of the real strategy, beside the estimate.

The script runs with its own folder (simulated_host/) first on the module path, so `Quorvane`
imports the stand-in `Spinwright` and `Live_Graph` beside it; the plug-in's modules come from
the interpreter's environment (`make demo` builds and installs them).
"""

import argparse
import math
import os
import re
import shutil
import sys
import time
from dataclasses import dataclass
from decimal import Decimal, InvalidOperation
from html.parser import HTMLParser
from pathlib import Path

import simulated_table as sim
from simulated_table.records import RUNS_FILE, SERIES_FILE

HERE = Path(__file__).resolve().parent
PLAIN_OPTIONS = ("Zephrant Red", "Zephrant Black", "Zephrant Even", "Zephrant Odd", "Zephrant Low", "Zephrant High")
FOLLOW_OPTIONS = ("Zephrant FTW Color", "Zephrant FTW Parity", "Zephrant FTW Range")
ANY_EVEN_BET = "Zephrant Any Even Bet"
EVEN_BETS = (*PLAIN_OPTIONS, *FOLLOW_OPTIONS, ANY_EVEN_BET)
DOZEN_BETS = ("Zephrant FTW dozens", "Zephrant Plague")
PRAGMATIC = "Pragmatic Roulette Classic"
# Tables on which the interface hides the wait field and empties it.
NO_WAIT_TABLES = (PRAGMATIC, "Instant Roulette")
CURRENCY, VERSION, PLAYER = "USD", "demo", "player@example.com"
PLAYS = 10000  # the simulated plays behind every estimate of Quorvane_Percentage
Z_95 = 1.959963984540054  # the standard normal quantile of a two-sided 95% interval


class DemoError(Exception):
    """Settings the demo cannot play, or a step that did not do what it should."""


# --- options ---------------------------------------------------------------------------------------

def amount_option(text: str) -> int | float:
    """A positive amount of money as the host's form passes it: an int when written without a fraction."""
    try:
        value = Decimal(text)
    except InvalidOperation:
        raise argparse.ArgumentTypeError(f"{text!r} is not an amount") from None
    if not value.is_finite() or value <= 0:
        raise argparse.ArgumentTypeError(f"{text!r} is not a positive amount")
    return int(text) if re.fullmatch(r"\d+", text) else float(text)


def wait_option(text: str) -> int:
    if not re.fullmatch(r"\d+", text):
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number of spins from 0 up")
    return int(text)


def chips_option(text: str) -> tuple:
    chips = tuple(amount_option(chip.strip()) for chip in text.split(","))
    in_cents = [Decimal(str(chip)) * 100 for chip in chips]
    if any(cents != cents.to_integral_value() for cents in in_cents):
        raise argparse.ArgumentTypeError(f"the chips {text!r} must be whole numbers of cents")
    if len(set(in_cents)) != len(in_cents):
        raise argparse.ArgumentTypeError(f"the chips {text!r} must be distinct")
    return chips


def parse_options(argv: list[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="demo", description="Plays Quorvane on the simulated table: installation, form, live run, odds.",
        formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("--casino", default="Kelmora Live", help='the casino; "Stake_us" shows only its latest result')
    parser.add_argument("--table", default="Auto Roulette",
                        help=f"the table; {', '.join(sim.LA_PARTAGE_TABLES)} are la partage tables")
    parser.add_argument("--even-bet", choices=EVEN_BETS, default="Zephrant Red", help="the even-money option")
    parser.add_argument("--dozen-bet", choices=DOZEN_BETS, default="Zephrant FTW dozens", help="the dozen option")
    parser.add_argument("--wait", type=wait_option, default=0,
                        help="spins of start signal before the even-money bet (0: none)")
    parser.add_argument("--base-unit", type=amount_option, default=1, help="the stake of progression step 0")
    parser.add_argument("--balance", type=amount_option, default=300, help="the balance at the start")
    parser.add_argument("--goal", type=amount_option, default=30, help="the profit at which the run stops")
    parser.add_argument("--loss-limit", type=amount_option, default=200, help="the loss at which the run stops")
    parser.add_argument("--chips", type=chips_option, default=sim.DEFAULT_CHIPS,
                        help="the table's chip values, comma-separated", metavar="VALUES")
    parser.add_argument("--seed", type=int, default=7, help="seeds the table's wheel and the estimates")
    parser.add_argument("--live-stats", action=argparse.BooleanOptionalAction, default=True,
                        help="feed the live statistics window, drawn to a PNG chart at the end")
    parser.add_argument("--real-pace", action="store_true",
                        help="play at the table's real pace (35 seconds a spin) instead of on a simulated clock")
    parser.add_argument("--output", type=Path, default=Path("demo-output"),
                        help="the folder that gets a new session folder for each run")
    options = parser.parse_args(argv)
    try:
        check_options(options)
    except DemoError as error:
        parser.error(str(error))
    return options


def check_options(options: argparse.Namespace) -> None:
    for what in ("casino", "table"):
        if not getattr(options, what).strip():
            raise DemoError(f"--{what} needs a name")
    if options.wait:
        no_wait_table = next((name for name in NO_WAIT_TABLES if options.table.endswith(name)), None)
        if options.table == PRAGMATIC:
            raise DemoError(f"--wait {options.wait} on {PRAGMATIC!r}: the strategy refuses the wait option on "
                            "Pragmatic tables with an information box and then ends the whole process. "
                            "The interface hides the wait field on this table; play it with --wait 0.")
        if no_wait_table:
            raise DemoError(f"--wait {options.wait} on {options.table!r}: the interface hides and empties the wait "
                            f"field on {no_wait_table} tables; play it with --wait 0.")
        if options.even_bet in FOLLOW_OPTIONS:
            raise DemoError(f"--wait {options.wait} with {options.even_bet!r}: the follow options choose their chance "
                            "on every spin and never wait; the interface hides the wait field for them.")
    if options.loss_limit > options.balance:
        raise DemoError(f"the loss limit {options.loss_limit} is more than the balance {options.balance}")
    if options.base_unit > options.loss_limit:
        raise DemoError(f"the base unit {options.base_unit} is above the loss limit {options.loss_limit}: "
                        "not a single bet could be placed")
    check_stakes(options.base_unit, options.loss_limit, options.chips)


def check_stakes(base_unit: int | float, loss_limit: int | float, chips: tuple) -> None:
    """Every stake the progression can reach within the loss limit must be made of the table's chips:
    the even-money stake of each step, and the half of a dozen stake that goes on each dozen."""
    step = 0
    while (stake := round(base_unit * sim.fibonacci(step), 2)) <= loss_limit:
        for amount in (stake, round(round(2 * base_unit * sim.fibonacci(step), 2) / 2, 2)):
            try:
                sim.best_combination(amount, chips)
            except ValueError:
                raise DemoError(f"a base unit of {base_unit} makes a stake of {amount} (progression step {step}), "
                                f"which the table's chips {', '.join(map(str, chips))} cannot make") from None
        step += 1


# --- 1. the interface --------------------------------------------------------------------------------

class FormChoices(HTMLParser):
    """The choices of a form page: each select's id with its options (value, label)."""

    def __init__(self) -> None:
        super().__init__()
        self.choices: dict[str, list[tuple[str, str]]] = {}
        self._select: str | None = None
        self._option: str | None = None

    def handle_starttag(self, tag: str, attrs: list[tuple[str, str | None]]) -> None:
        attributes = dict(attrs)
        if tag == "select":
            self._select = attributes.get("id") or ""
            self.choices[self._select] = []
        elif tag == "option" and self._select is not None:
            self._option = attributes.get("value") or ""

    def handle_data(self, data: str) -> None:
        if self._option is not None and self._select is not None:
            self.choices[self._select].append((self._option, data.strip()))
            self._option = None

    def handle_endtag(self, tag: str) -> None:
        if tag == "select":
            self._select = None


def install_strategy(ui: Path) -> dict[str, list[tuple[str, str]]]:
    """Installs the strategy into a copy of the stand-in interface, as the host's bundle imports the
    installer (its files in the folder `sys._MEIPASS` names), and returns the page's choices."""
    shutil.copytree(HERE / "ui", ui)
    sys._MEIPASS = str(ui)
    try:
        import Add_strategy_Quorvane  # noqa: F401  (importing it is the installation)
    finally:
        del sys._MEIPASS
    parser = FormChoices()
    parser.feed((ui / "index.html").read_text(encoding="utf-8"))
    choices = parser.choices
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
    for select, value in (("option_menu_zephrant_even_bet", options.even_bet),
                          ("option_menu_zephrant_dozen_bet", options.dozen_bet)):
        if value not in (offered for offered, _ in choices[select]):
            raise DemoError(f"the installed form offers no {value!r} in {select}")
    return sim.write_form_data(appdata, options.even_bet, options.dozen_bet, str(options.wait) if options.wait else "",
                               option_menu_table=f"{options.casino} - {options.table}",
                               base_unit=str(options.base_unit), initial_balance=str(options.balance),
                               goal=str(options.goal), max_loss=str(options.loss_limit),
                               option_menu_strategy="Quorvane")


# --- 3. the live run ---------------------------------------------------------------------------------

class SpinProgress:
    """Prints the spins as the table decides them, every `every`-th one, with the table's count."""

    def __init__(self, initial_balance: int | float, every: int) -> None:
        self.table_balance = Decimal(str(initial_balance))
        self.every = every

    def __call__(self, spin: sim.SpinRecord) -> None:
        self.table_balance += spin.returned - sum(spin.stakes.values(), Decimal(0))
        if spin.number % self.every == 0:
            stakes = ", ".join(f"{area} {stake}" for area, stake in spin.stakes.items()) or "nothing (watching)"
            print(f"   spin {spin.number:4}: {spin.result:2} {colour(spin.result):<5}  bets: {stakes:<30} "
                  f"table balance {self.table_balance:.2f}", flush=True)


def colour(result: int) -> str:
    return "zero" if result == 0 else "red" if result in sim.AREAS["red"].numbers else "black"


@dataclass
class LiveRun:
    """A live run as the host kept it: its records, and the table it was played on."""

    table: sim.Table
    outcome: str
    spins: list  # the saved series: the run's spin numbers, then its balances
    balances: list
    seconds: float

    @property
    def balance(self) -> int | float:
        return self.balances[-1]


def play_live_run(quorvane, options: argparse.Namespace, session: Path) -> LiveRun:
    """`Quorvane_Strategy` with `number` 0, which reads and consumes the form data, on a table seated
    in place of the host's."""
    os.environ["APPDATA"] = str(session / "appdata")
    clock = sim.RealClock() if options.real_pace else sim.SimulatedClock()
    progress = SpinProgress(options.balance, every=1 if options.real_pace else 25)
    table = sim.seat(sim.Table(options.casino, options.table, CURRENCY, folder=session, seed=options.seed,
                               chips=options.chips, clock=clock, on_spin=progress))
    quorvane.time = table.clock
    started = time.perf_counter()
    quorvane.Quorvane_Strategy(options.casino, options.table, CURRENCY, options.base_unit, options.balance,
                               options.goal, options.loss_limit, 0, PLAYER, VERSION, options.live_stats)
    seconds = time.perf_counter() - started
    spins, balances = sim.read_series(table.records_folder)
    (record,) = sim.read_runs(table.records_folder)
    return LiveRun(table, record["outcome"], spins, balances, seconds)


def odd_cent_dozen_bets(table: sim.Table, base_unit: int | float) -> int:
    """How many dozen bets had a stake of an odd number of cents, found by the chips that stood on
    each dozen: half of such a stake, rounded to the cent, for each dozen stake the base unit reaches."""
    dozen_chips = [{stake for area, stake in spin.stakes.items() if area.startswith("dozen")} for spin in table.spins]
    largest = max((max(chips) for chips in dozen_chips if chips), default=0)
    halves_of_odd_stakes = set()
    step = 0
    while (stake := round(2 * base_unit * sim.fibonacci(step), 2)) <= 2 * largest:
        if round(stake * 100) % 2:
            halves_of_odd_stakes.add(Decimal(repr(round(stake / 2, 2))))
        step += 1
    return sum(1 for chips in dozen_chips if chips & halves_of_odd_stakes)


def ledger_lines(table: sim.Table, balance: int | float, base_unit: int | float,
                 initial_balance: int | float) -> list[str]:
    """The table's own count of the player's balance, and whether it agrees with the strategy's."""
    on_table = table.ledger.balance(initial_balance)
    apart = on_table - Decimal(str(balance))
    if not apart:
        return [f"{on_table:.2f} (agrees with the strategy's balance)"]
    lines = [f"{on_table:.2f} (differs from the strategy's balance by {apart:+.2f})"]
    if table.refused:
        lines.append(f"the table refused {len(table.refused)} click(s), first at spin {table.refused[0].spin}: "
                     f"{table.refused[0].reason}")
    odd = odd_cent_dozen_bets(table, base_unit)
    if odd:
        within = "which explains it" if abs(apart) <= odd * Decimal("0.01") else "which does not explain all of it"
        lines += [f"{odd} dozen bet(s) had a stake of an odd number of cents, {within}:",
                  "a stake such as 0.05 cannot be halved: each dozen got chips for half of it rounded to the cent",
                  "(0.03), so the table took a cent more or less than the strategy charged, and paid three times",
                  "those chips on a win where the strategy adds 3/2 of its stake; each such bet may leave a cent"]
    return lines


# --- 4. the odds -------------------------------------------------------------------------------------

def confidence_interval(percentage: float, plays: int = PLAYS) -> tuple[float, float]:
    """The 95% Wilson score interval of a share of `plays` binomial draws, in percent."""
    share = percentage / 100
    z2 = Z_95 * Z_95
    centre = (share + z2 / (2 * plays)) / (1 + z2 / plays)
    half = Z_95 / (1 + z2 / plays) * math.sqrt(share * (1 - share) / plays + z2 / (4 * plays * plays))
    return 100 * max(0.0, centre - half), 100 * min(1.0, centre + half)


def search_base_unit(quorvane, table: sim.Table, options: argparse.Namespace) -> tuple[tuple, list]:
    """Runs the base-unit search once, recording the estimate of each candidate it estimates: the
    search looks `Quorvane_Percentage` up for every candidate, so a recording stand-in is bound
    for as long as it runs. Returns its answer and (chip, estimate or None) for every chip."""
    estimate = quorvane.Quorvane_Percentage
    estimated = []

    def recording_estimate(base_unit, *arguments):
        started = time.perf_counter()
        percentage = estimate(base_unit, *arguments)
        estimated.append((base_unit, percentage))
        print(f"   base unit {base_unit}: {percentage:.2f}% ({time.perf_counter() - started:.2f} s)", flush=True)
        return percentage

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


def why_not_estimated(chip: int | float, options: argparse.Namespace) -> str:
    for limit, name in ((options.goal, "goal"), (options.balance, "balance"), (options.loss_limit, "loss limit")):
        if chip > limit:
            return f"not estimated (above the {name})"
    return "not estimated"


# --- the session -------------------------------------------------------------------------------------

def new_session_folder(output: Path) -> Path:
    try:
        output.mkdir(parents=True, exist_ok=True)
        number = 1 + max((int(found.group(1)) for path in output.iterdir()
                          if (found := re.fullmatch(r"session-(\d+)", path.name))), default=0)
        session = output / f"session-{number:03d}"
        session.mkdir()
    except OSError as error:
        raise DemoError(f"cannot make a session folder in {output}: {error.strerror or error}") from None
    return session


def estimate_goal(quorvane, options: argparse.Namespace) -> tuple[float, float]:
    """The estimate for the run's own settings, and the seconds it took."""
    started = time.perf_counter()
    percentage = quorvane.Quorvane_Percentage(options.base_unit, options.balance, options.goal, options.loss_limit,
                                              "demo")
    return percentage, time.perf_counter() - started


def run(options: argparse.Namespace) -> None:
    started = time.perf_counter()
    session = new_session_folder(options.output)
    wait = f"wait {options.wait}" if options.wait else "no wait"
    print(f"Quorvane on {options.casino}, {options.table}: {options.even_bet}, {options.dozen_bet}, {wait}")
    print(f"   base unit {options.base_unit}, balance {options.balance}, goal {options.goal}, "
          f"loss limit {options.loss_limit}, seed {options.seed}, session folder {session}")

    print(f"\n1. Installing the strategy into the interface ({session / 'ui'})")
    choices = install_strategy(session / "ui")
    show_installation(session / "ui", choices)

    print("\n2. Submitting the form")
    form = submit_form(session / "appdata", options, choices)
    print(f"   {form}: {form.read_text(encoding='ascii')}")
    if options.even_bet == ANY_EVEN_BET and not options.wait:
        print(f'   without a wait, "{ANY_EVEN_BET}" plays as "Zephrant FTW Color"')

    import Quorvane  # imports the stand-in Spinwright and Live_Graph beside this script

    pace = "at the table's real pace" if options.real_pace else "on the simulated clock"
    print(f"\n3. Playing the live run from the form data, {pace}")
    live_run = play_live_run(Quorvane, options, session)

    print(f"\n4. Estimating the chance to reach the goal over {PLAYS} simulated plays")
    Quorvane.random.seed(options.seed)  # the plays draw from the interpreter's shared generator
    estimate = estimate_goal(Quorvane, options)

    print("\n5. Searching the table's chips for the best base unit")
    search = search_base_unit(Quorvane, live_run.table, options)

    print_summary(options, form, live_run, estimate, search)
    print_backtest(options, estimate[0])
    print(f"   took {time.perf_counter() - started:.1f} s")


def print_backtest(options: argparse.Namespace, percentage: float) -> None:
    """The same settings over many sessions of the real strategy, beside the estimate."""
    from backtest import demo_step  # beside this script, like the simulated host

    print(f"\n6. Backtesting the same settings over {demo_step.SESSIONS} sessions of the real strategy", flush=True)
    print("\n".join(demo_step.same_settings(options, percentage)))


def print_summary(options: argparse.Namespace, form: Path, live_run: LiveRun, estimate: tuple[float, float],
                  search: tuple[tuple, list]) -> None:
    table = live_run.table
    print("\nSummary")
    print(f"   outcome:         {live_run.outcome}")
    bets = sum(1 for spin in table.spins if spin.stakes)
    table_time = sim.format_time(int(table.clock.time() - table.window.first_opening))
    print(f"   spins:           {live_run.spins[-1]} played by the run ({bets} with chips on the table; the table "
          f"spun {len(table.spins)}): {table_time} at the table in {live_run.seconds:.1f} s")
    print(f"   final balance:   {live_run.balance:.2f}")
    first, *explanation = ledger_lines(table, live_run.balance, options.base_unit, options.balance)
    print(f"   table's ledger:  {first}")
    for line in explanation:
        print(f"                    {line}")
    print(f"   form data:       {'consumed (the file is empty)' if form.stat().st_size == 0 else 'NOT consumed'}")

    percentage, seconds = estimate
    low, high = confidence_interval(percentage)
    print(f"   estimate:        {percentage:.2f}% of {PLAYS} simulated plays reach the goal "
          f"(95% confidence interval {low:.2f}% to {high:.2f}%; {seconds:.1f} s)")
    (best_unit, best_percentage), candidates = search
    print(f"   best base unit:  {best_unit} ({best_percentage:.2f}%)")
    for chip, found in candidates:
        shown = f"{found:.2f}%" if found is not None else why_not_estimated(chip, options)
        mark = "   <- best" if chip == best_unit else ""
        print(f"      {chip!s:>8}   {shown}{mark}")

    print(f"   records:         {table.records_folder / SERIES_FILE}, {table.records_folder / RUNS_FILE}")
    print(f"   e-mail report:   {table.reports[-1]}")
    print(f"   chart:           {table.windows[-1].chart if table.windows else 'none (live statistics were off)'}")


def main(argv: list[str]) -> int:
    options = parse_options(argv)
    try:
        run(options)
    except DemoError as error:
        print(f"demo: error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
