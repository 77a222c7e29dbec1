"""The sessions the simulated table gives, pinned: a change to what the table does cannot pass unnoticed.

A few hundred backtest sessions over varied settings (even-bet and dozen options, a wait, a la
partage table, the latest-only casino, small and odd base units, a table limit, a recording that
runs out) must leave exactly the records in `pinned_sessions.json`, and a handful of sessions played
as the demo plays them (records on disk, every spin kept) must hold exactly the same conversation
with the strategy (every service called, with its arguments and its answer, types included) and
keep exactly the same spins, ledger and refusals.

The figures were written by the code of the time; a change that is meant to alter what the table
does rewrites them in the same commit (`python tests/test_pinned_sessions.py --write`) and says why.
`--trace CASE` prints a demo case's conversation, to compare two versions of the code line by line.
"""

import argparse
import contextlib
import datetime
import hashlib
import io
import json
import random
import re
import sys
import tempfile
from dataclasses import dataclass, field
from decimal import Decimal
from pathlib import Path

import pytest

from conftest import load_backtest, load_simulated_table  # first: run as a script, it sets up the host's modules

import Quorvane  # noqa: E402

sim = load_simulated_table()
backtest = load_backtest()
from backtest.play import recording, runner, seeds  # noqa: E402  (needs the backtester's path)
from backtest.play.session import CURRENCY, PLAYER, SessionPlayer, play_session  # noqa: E402
from backtest.play.settings import Settings  # noqa: E402

pytestmark = pytest.mark.clock  # the pins hold on any day, in any zone

PINNED = Path(__file__).with_name("pinned_sessions.json")
RUN_SEED = 19
PATHS_KEPT = 3  # the sessions of each case whose balance path is pinned too
FIGURES = ("outcome", "net", "spins", "bets", "staked_even", "staked_dozen", "largest_stake", "deepest_drawdown",
           "table_seconds", "ledger", "ledger_apart", "path")


@dataclass(frozen=True)
class Case:
    settings: Settings
    sessions: int
    recording: int | None = None  # the number of recorded results (from a wheel seeded with RUN_SEED), if replayed


SMALL_CHIPS = (0.01, 0.05, 0.1, 0.25, 0.5, 1, 5, 25)
CASES = {
    "red, FTW dozens": Case(Settings(), 40),
    "black, plague": Case(Settings(even_bet="Zephrant Black", dozen_bet="Zephrant Plague"), 25),
    "FTW colour": Case(Settings(even_bet="Zephrant FTW Color"), 25),
    "FTW parity, plague": Case(Settings(even_bet="Zephrant FTW Parity", dozen_bet="Zephrant Plague"), 20),
    "FTW range": Case(Settings(even_bet="Zephrant FTW Range"), 20),
    "any even bet, wait 2": Case(Settings(even_bet="Zephrant Any Even Bet", wait=2), 20),
    "even, wait 3, plague": Case(Settings(even_bet="Zephrant Even", dozen_bet="Zephrant Plague", wait=3), 15),
    "odd, la partage": Case(Settings(table="French Roulette", even_bet="Zephrant Odd"), 25),
    "high, latest only": Case(Settings(casino="Stake_us", even_bet="Zephrant High"), 25),
    "low, any even bet": Case(Settings(casino="Stake_us", table="French Roulette", even_bet="Zephrant Any Even Bet",
                                       wait=1, dozen_bet="Zephrant Plague"), 15),
    "small base unit": Case(Settings(base_unit=0.1, balance=50, goal=5, loss_limit=20), 25),
    "odd-cent base unit": Case(Settings(base_unit=0.05, balance=40.5, goal=3.35, loss_limit=25.25,
                                        chips=SMALL_CHIPS), 20),
    # Half a dozen stake of an odd number of cents is rounded: table and run may count a cent apart.
    "odd-cent dozen stakes": Case(Settings(base_unit=0.025, balance=20, goal=2, loss_limit=10, chips=SMALL_CHIPS),
                                  25),
    "even-money limit": Case(Settings(balance=1000, goal=200, loss_limit=900, even_money_limit=20,
                                      dozen_limit=30), 20),
    "longer sessions": Case(Settings(even_bet="Zephrant Low", base_unit=2.5, balance=1000, goal=100,
                                     loss_limit=500), 10),
    "recording": Case(Settings(balance=50, goal=10, loss_limit=30, dozen_bet="Zephrant Plague"), 1000,
                      recording=1200),
}

# Sessions played as the demo plays them: on a table with a folder, every spin kept.
DEMO_CASES = {
    "demo, red": (Settings(), 3),
    "demo, any even bet, wait 2, la partage": (Settings(table="La Partage Roulette",
                                                        even_bet="Zephrant Any Even Bet", wait=2), 5),
    "demo, latest only, plague": (Settings(casino="Stake_us", even_bet="Zephrant FTW Parity",
                                           dozen_bet="Zephrant Plague"), 11),
    "demo, odd cents, limit": (Settings(base_unit=0.025, balance=20, goal=2, loss_limit=10, chips=SMALL_CHIPS,
                                        even_money_limit=0.6), 8),
}
CLOCK_START = 1_800_000_000.0  # a fixed start, so that the durations the strategy is told are the same on any day


def recorded_results(count: int) -> tuple[int, ...]:
    wheel = random.Random(RUN_SEED)
    return tuple(wheel.randrange(37) for _ in range(count))


def played(case: Case, one_table: bool = True) -> list:
    """The records of a case's sessions: seeded tables, or one recording replayed session after session;
    on one table reset between sessions, as a worker plays them, or each on a table of its own that
    keeps every spin."""
    if case.recording is not None:
        replayed = recording.Recording(Path("pinned.txt"), recorded_results(case.recording))
        if one_table:
            return runner.play_recording(0, case.settings, replayed, case.sessions)
        records, position = [], recording.SCREEN
        while len(records) < case.sessions and (not records or records[-1].finished):
            records.append(play_session(case.settings, session=len(records), results=replayed.results[position:],
                                        shown=replayed.screen_before(position), first_result=position + 1,
                                        keep_path=len(records) < runner.PATHS_KEPT)[0])
            position += records[-1].spins
        return records
    player = SessionPlayer(case.settings)
    play = player.play if one_table else lambda **session: play_session(case.settings, **session)[0]
    return [play(session=number, seed=seeds.table_seed(RUN_SEED, number), keep_path=number < PATHS_KEPT)
            for number in range(case.sessions)]


# The pin's "outcome" is the one the run reported, which the record keeps beside the table's.
PINNED_AS = {"outcome": "run_outcome"}


def figures(record) -> dict:
    found = {name: getattr(record, PINNED_AS.get(name, name)) for name in FIGURES}
    # The session's clock starts at the wall clock's reading, whose last bits reach a sum of sleeps
    # such as 0.1 s: the table's time is pinned to the millisecond.
    found["table_seconds"] = round(found["table_seconds"], 3)
    found["ledger"] = str(found["ledger"])
    found["path"] = None if found["path"] is None else list(found["path"])
    return found


# --- the demo's sessions: the whole conversation, the spins and the ledger ---------------------

@dataclass
class Conversation:
    lines: list[str] = field(default_factory=list)

    def heard(self, service: str, args: tuple, answer: object) -> None:
        self.lines.append(f"{service}{_shown(args)} -> {_shown(answer)}")

    def recording(self, service: str, function):
        def service_function(*args, **kwargs):
            if service == "save_data":  # its first value is the date of the day the run ended
                shown = ([masked_date(args[0][0]), *args[0][1:]],)
            else:
                shown = args + tuple(sorted(kwargs.items()))
            try:
                answer = function(*args, **kwargs)
            except Exception as error:
                self.heard(service, shown, f"raised {type(error).__name__}: {error}")
                raise
            self.heard(service, shown, answer)
            return answer

        return service_function


DATE_FORM = re.compile(r"\d\d/\d\d/\d{4}")  # as the runs are dated: 05/03/2026


def masked_date(date: object) -> str:
    """The date a run ended comes from the real clock: only its form is pinned."""
    assert isinstance(date, str) and DATE_FORM.fullmatch(date), f"a run dated {date!r}, not as dd/mm/yyyy"
    datetime.datetime.strptime(date, "%d/%m/%Y")  # a day of the calendar
    return "<date>"


def runs_with_their_dates_masked(runs_csv: str) -> str:
    heading, *rows = runs_csv.splitlines(keepends=True)
    return heading + "".join(masked_date(row.split(",", 1)[0]) + "," + row.split(",", 1)[1] for row in rows)


def kept_record(path: Path) -> str:
    """A record file as the session kept it, the dates of its runs masked."""
    text = path.read_text()
    return runs_with_their_dates_masked(text) if path.name == sim.records.RUNS_FILE else text


def _shown(value: object) -> str:
    """A value with the type of every number in it: an int answered where a float was must show."""
    if isinstance(value, (list, tuple)):
        inner = ", ".join(_shown(item) for item in value)
        return f"[{inner}]" if isinstance(value, list) else f"({inner})"
    if isinstance(value, dict):
        return "{" + ", ".join(f"{_shown(key)}: {_shown(item)}" for key, item in value.items()) + "}"
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return f"{type(value).__name__} {value!r}"
    if isinstance(value, Decimal):  # the table's exact amounts: their value, whatever their exponent
        return f"Decimal {value.normalize():f}"
    return repr(value)


def demo_conversation(settings: Settings, seed: int, folder: Path) -> list[str]:
    """Plays one session as the demo does and returns everything said and kept, line by line."""
    clock = sim.SimulatedClock(start=CLOCK_START)
    table = sim.Table(settings.casino, settings.table, CURRENCY, folder=folder, seed=seed, chips=settings.chips,
                      limits=settings.limits, clock=clock)
    conversation = Conversation()
    bindings = table.bindings()
    for service in sim.SPINWRIGHT_SERVICES:
        setattr(bindings["Spinwright"], service,
                conversation.recording(service, getattr(bindings["Spinwright"], service)))

    class Time:
        time = staticmethod(conversation.recording("time.time", clock.time))
        sleep = staticmethod(conversation.recording("time.sleep", clock.sleep))

    bindings["time"] = Time
    saved = {name: getattr(Quorvane, name) for name in bindings}
    printed = io.StringIO()
    try:
        for name, value in bindings.items():
            setattr(Quorvane, name, value)
        with contextlib.redirect_stdout(printed):
            Quorvane.Quorvane_Strategy(settings.casino, settings.table, CURRENCY, settings.base_unit,
                                       settings.balance, settings.goal, settings.loss_limit, settings.options, PLAYER,
                                       "demo", False)
    finally:
        for name, value in saved.items():
            setattr(Quorvane, name, value)
    kept = [*conversation.lines,
            *(f"printed {line}" for line in printed.getvalue().splitlines()),
            *(f"spin {spin.number} {spin.result} {_shown(spin.stakes)} {_shown(spin.returned)}"
              for spin in table.spins),
            *(f"entry {entry.spin} {entry.kind} {entry.area} {_shown(entry.amount)}" for entry in table.ledger.entries),
            *(f"refused {refusal.spin} {refusal.action} {_shown(refusal.chip)} {refusal.reason}"
              for refusal in table.refused),
            f"history {table.history}",
            *(f"spins.csv {row}" for row in table.write_spin_log(settings.balance).read_text().splitlines()),
            *(f"{path.name} {kept_record(path)!r}" for path in sorted(table.records_folder.iterdir())
              if path.name != sim.SPIN_LOG_FILE)]
    return [line.replace(str(folder), "<folder>") for line in kept]


def digest(lines: list[str]) -> str:
    return hashlib.sha256("\n".join(lines).encode()).hexdigest()


# --- the tests ------------------------------------------------------------------------------------

@pytest.fixture(scope="module")
def pinned() -> dict:
    return json.loads(PINNED.read_text(encoding="utf-8"))


@pytest.fixture(autouse=True)
def host_modules_restored(monkeypatch):
    for name in ("Spinwright", "Live_Graph", "time"):
        monkeypatch.setattr(Quorvane, name, getattr(Quorvane, name))


@pytest.mark.parametrize("one_table", [True, False], ids=["one table reset", "a table each"])
@pytest.mark.parametrize("name", CASES)
def test_sessions_leave_the_pinned_records(pinned, name, one_table):
    expected = [dict(zip(pinned["figures"], row)) for row in pinned["sessions"][name]]
    found = [figures(record) for record in played(CASES[name], one_table)]
    assert len(found) == len(expected)
    for number, (one, pinned_one) in enumerate(zip(found, expected)):
        assert one == pinned_one, f"session {number} of {name!r}"


# Sessions whose records the pin does not hold, played both ways: chips refused over a stake limit (the
# record prices them at the result of their spin), and a wait long enough to watch hundreds of spins.
REFUSED = Settings(dozen_bet="Zephrant Plague", base_unit=10, goal=20, even_money_limit=100, dozen_limit=20)


@pytest.mark.parametrize("settings, sessions, shows", [
    (REFUSED, 30, lambda found: sum(record.refused_dozen_chips > 0 for record in found) >= 5),
    (Settings(wait=6, balance=50, goal=10, loss_limit=30), 2, lambda found: min(r.spins for r in found) > 300),
])
def test_one_table_reset_gives_the_records_of_a_table_each(settings, sessions, shows):
    player = SessionPlayer(settings)
    found = [player.play(seed=seed, keep_path=True) for seed in range(sessions)]
    assert found == [play_session(settings, seed=seed, keep_path=True)[0] for seed in range(sessions)]
    assert shows(found)


@pytest.mark.parametrize("name", DEMO_CASES)
def test_a_demo_session_says_and_keeps_what_was_pinned(pinned, name, tmp_path):
    lines = demo_conversation(*DEMO_CASES[name], tmp_path)
    assert [len(lines), digest(lines)] == pinned["demo"][name], (
        f"the conversation of {name!r} changed: compare `python tests/test_pinned_sessions.py --trace '{name}'` "
        "on this commit and on the one that pinned it")


def test_the_pinned_cases_reach_what_they_are_there_for(pinned):
    """The cases cover the outcomes and ledger checks the records can show."""
    sessions = [dict(zip(pinned["figures"], row)) for rows in pinned["sessions"].values() for row in rows]
    assert {session["outcome"] for session in sessions} >= {"Won", "Lost", "Table Limit", "unfinished"}
    assert {session["ledger"] for session in sessions} >= {"agrees", "odd-cent dozen stake", "not checked"}
    assert len(sessions) >= 300


RUNS = "date,casino,strategy,base_unit,initial_balance,goal,balance,outcome,duration\n{},Kelmora Live,Quorvane,1,300,30,{},Won,0:38:30\n"


@pytest.mark.parametrize("date", ["15/12/2026", "05/03/2027", "29/02/2028"])
def test_the_date_of_the_day_is_masked_and_nothing_else(date):
    assert runs_with_their_dates_masked(RUNS.format(date, 350.0)) == RUNS.format("<date>", 350.0)
    assert runs_with_their_dates_masked(RUNS.format(date, 351.0)) != RUNS.format("<date>", 350.0)


@pytest.mark.parametrize("date", ["5/3/2026", "2026-03-05", "05/03/26", "31/02/2026", "05/03/2026 ", 20260305])
def test_a_date_in_another_form_is_not_masked(date):
    with pytest.raises((AssertionError, ValueError)):
        masked_date(date)


# --- writing the pin -----------------------------------------------------------------------------

def write_pin() -> None:
    sessions = {name: [list(figures(record).values()) for record in played(case)] for name, case in CASES.items()}
    demo = {}
    with tempfile.TemporaryDirectory() as folder:
        for name, (settings, seed) in DEMO_CASES.items():
            lines = demo_conversation(settings, seed, Path(folder) / str(len(demo)))
            demo[name] = [len(lines), digest(lines)]
    # One session a line, so that a change shows as the sessions it changed.
    rows = ",\n".join(f"    {json.dumps(name)}: [\n" + ",\n".join(f"      {json.dumps(row)}" for row in found) + "\n    ]"
                      for name, found in sessions.items())
    demo_rows = ",\n".join(f"    {json.dumps(name)}: {json.dumps(found)}" for name, found in demo.items())
    PINNED.write_text(f'{{\n  "figures": {json.dumps(FIGURES)},\n  "sessions": {{\n{rows}\n  }},\n'
                      f'  "demo": {{\n{demo_rows}\n  }}\n}}\n', encoding="utf-8")


def main() -> None:
    parser = argparse.ArgumentParser(description="Writes the pinned sessions, or prints a demo case's conversation.")
    parser.add_argument("--write", action="store_true", help=f"rewrite {PINNED.name} from this code")
    parser.add_argument("--trace", choices=DEMO_CASES, help="print this demo case's conversation and records")
    options = parser.parse_args()
    if options.write:
        write_pin()
    if options.trace:
        with tempfile.TemporaryDirectory() as folder:
            print("\n".join(demo_conversation(*DEMO_CASES[options.trace], Path(folder))))


if __name__ == "__main__":
    sys.exit(main())
