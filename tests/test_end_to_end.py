"""Whole live runs of `Quorvane_Strategy` on the simulated host: the options come from the form
data the interface writes, every chip goes onto the simulated table, and afterwards the table's
own ledger, the reason the run ended and what the host kept of it (records, e-mail report,
chart) must all tell the same story. Last, the demo itself, as `make demo` runs it.

The one case in which the table's ledger and the strategy's balance may differ: a dozen stake of
an odd number of cents. The strategy charges the stake, but each of the two dozens gets chips
for half of it rounded to the cent, so the table takes a cent more or less than was charged (a
stake of 0.05 puts 0.03 on each dozen) and pays three times that rounded half on a win, where the
strategy adds 3/2 of the stake and rounds the balance. A base unit in whole cents never gives
such a stake (the dozen stake is twice a whole-cent even-money stake); it takes a base unit
with a fraction of a cent, tested on purpose below.
"""

import argparse
import email
import email.policy
import importlib.util
import json
import os
import random
import re
import signal
import subprocess
import sys
import textwrap
from decimal import Decimal
from pathlib import Path

import pytest

import Quorvane
from conftest import SIMULATED_HOST, load_simulated_table

sim = load_simulated_table()
# The demo's own modules beside it; last on the path, so the placeholder host modules stay.
sys.path.append(str(SIMULATED_HOST))
from session import progress, stop  # noqa: E402
from session import summary as demo_summary  # noqa: E402

CASINO, STAKE_US = "Kelmora Live", "Stake_us"
CURRENCY, VERSION, PLAYER = "USD", "2.4", "player@example.com"
EVEN_MONEY_OF_OPTION = {
    "Zephrant Red": {"red"},
    "Zephrant Black": {"black"},
    "Zephrant Even": {"even"},
    "Zephrant Odd": {"odd"},
    "Zephrant Low": {"1-18"},
    "Zephrant High": {"19-36"},
    "Zephrant FTW Color": {"red", "black"},
    "Zephrant FTW Parity": {"even", "odd"},
    "Zephrant FTW Range": {"1-18", "19-36"},
    "Zephrant Any Even Bet": {"red", "black", "even", "odd", "1-18", "19-36"},
}
RED, BLACK = 1, 2  # a red number in dozen 1, a black number in dozen 1


def dozen(result):
    return (result + 11) // 12


def amount(value):
    """A balance or stake as the host received it, as an exact decimal."""
    return Decimal(str(value))


class Session:
    """One live run on a simulated table, and what the host kept of it."""

    def __init__(self, table, form, initial_balance, goal, max_loss):
        self.table = table
        self.form = form
        self.initial_balance, self.goal, self.max_loss = initial_balance, goal, max_loss
        self.spins, self.balances = sim.read_series(table.records_folder)
        (self.record,) = sim.read_runs(table.records_folder)
        (report,) = table.reports
        self.report = email.message_from_bytes(report.read_bytes(), policy=email.policy.default)
        self.outcome = self.record["outcome"]
        self.balance = self.balances[-1]

    @property
    def bets(self):
        """The spins on which the run's chips stood, in order."""
        return [spin for spin in self.table.spins if spin.stakes]

    def even_money_areas(self):
        return {area for spin in self.bets for area in spin.stakes if not area.startswith("dozen")}

    def dozen_bets(self):
        return [spin for spin in self.bets if any(area.startswith("dozen") for area in spin.stakes)]

    def table_balance_before(self, spin_number):
        entries = self.table.ledger.entries
        return amount(self.initial_balance) + sum((e.amount for e in entries if e.spin < spin_number), Decimal(0))


@pytest.fixture
def play(tmp_path, monkeypatch):
    """Seats a simulated table in place of the host, submits the form as the interface does and
    plays one live run from it (`number` 0), with the live statistics window."""

    def run(even_bet, dozen_bet, wait="", *, casino=CASINO, table="Auto Roulette", base_unit=1, initial_balance=300,
            goal=40, max_loss=200, **table_options):
        simulated = sim.Table(casino, table, CURRENCY, folder=tmp_path / "host", **table_options)
        for name, value in simulated.bindings().items():
            monkeypatch.setattr(Quorvane, name, value)
        monkeypatch.setenv("APPDATA", str(tmp_path / "appdata"))
        form = sim.write_form_data(tmp_path / "appdata", even_bet, dozen_bet, wait, option_menu_strategy="Quorvane")
        Quorvane.Quorvane_Strategy(casino, table, CURRENCY, base_unit, initial_balance, goal, max_loss, 0, PLAYER,
                                   VERSION, True)
        return Session(simulated, form, initial_balance, goal, max_loss)

    return run


def assert_the_host_kept_what_the_run_did(session, table_minus_run=Decimal(0), dozen_halves_exact=True):
    table = session.table
    assert session.form.read_bytes() == b"", "the run did not consume the form data"
    assert table.refused == []
    # The saved series: a point before every bet and one at the end; each balance is the table's.
    assert session.spins == list(range(len(session.balances)))
    assert len(session.bets) == len(session.balances) - 1
    assert table.ledger.balance(session.initial_balance) - amount(session.balance) == table_minus_run
    assert [session.table_balance_before(spin.number) for spin in session.bets] == [
        amount(balance) for balance in session.balances[:-1]]
    assert_the_spin_log_is_the_ledger(session)
    # The run record and the e-mail report.
    record = session.record
    assert re.fullmatch(r"\d\d/\d\d/\d{4}", record["date"])
    assert (record["casino"], record["strategy"], record["balance"]) == (table.casino, "Quorvane", str(session.balance))
    assert session.report["To"] == PLAYER
    assert session.report["Subject"] == f"Quorvane on {table.casino}, {table.name}: {session.outcome}"
    body = session.report.get_content().splitlines()
    for line in (f"Outcome: {session.outcome}", f"Initial balance: {session.initial_balance}",
                 f"Goal: {session.goal}", f"Final balance: {session.balance}"):
        assert line in body
    # The chart: the window held the saved series and the stake of every bet after the first.
    (window,) = table.windows
    assert window.ran and window.chart.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert (window.spins, window.balances) == (session.spins, session.balances)
    # The window opens at spin 0 and closes at the last point with no stake shown.
    shown = {spin: amount(stake) for spin, stake in window.stakes.items()}
    on_table = {0: 0, **{number: sum(bet.stakes.values()) for number, bet in enumerate(session.bets) if number},
                session.spins[-1]: 0}
    if not dozen_halves_exact:
        dozen_bets = session.dozen_bets()
        for number, bet in enumerate(session.bets):
            if bet in dozen_bets:
                del shown[number], on_table[number]
    assert shown == on_table


def assert_the_spin_log_is_the_ledger(session):
    """spins.csv against the table's ledger, entry by entry: every spin, every chip, every payout."""
    table = session.table
    log = table.write_spin_log(session.initial_balance)
    assert log.read_text().splitlines()[0] == ("spin,bet,result,colour,dozen,red,black,even,odd,1-18,19-36,"
                                               "dozen 1,dozen 2,dozen 3,stake,payout,balance after")
    rows = sim.read_spin_log(log)
    assert [int(row["spin"]) for row in rows] == list(range(1, len(table.spins) + 1))
    assert [int(row["result"]) for row in rows] == table.history[-len(rows):]
    balance, bets = amount(session.initial_balance), 0
    for row in rows:
        number, result = int(row["spin"]), int(row["result"])
        entries = [entry for entry in table.ledger.entries if entry.spin == number]
        # The chips that stood when betting closed: those placed on the area less those taken back.
        standing = {}
        for entry in entries:
            if entry.kind in ("stake", "undo"):
                standing[entry.area] = standing.get(entry.area, Decimal(0)) - entry.amount
        chips = {area: Decimal(row[area]) for area in sim.AREAS if row[area] != ""}
        assert chips == {area: chips for area, chips in standing.items() if chips}
        assert all(re.fullmatch(r"\d+\.\d\d", row[field]) for field in ("stake", "payout", "balance after"))
        assert Decimal(row["stake"]) == sum(chips.values(), Decimal(0))
        assert Decimal(row["payout"]) == sum((e.amount for e in entries if e.kind in ("payout", "la partage")),
                                             Decimal(0))
        balance += sum((entry.amount for entry in entries), Decimal(0))
        assert Decimal(row["balance after"]) == balance
        bets += bool(chips)
        assert row["bet"] == (str(bets) if chips else "")
        assert row["colour"] == ("green" if result == 0 else "red" if result in sim.AREAS["red"].numbers
                                 else "black")
        assert int(row["dozen"]) == dozen(result)
    assert balance == table.ledger.balance(session.initial_balance)
    assert bets == session.spins[-1] == len(session.bets)


def is_dozen_bet(bet):
    return any(sim.AREAS[area].returns == 3 for area in bet.stakes)


def won(bet):
    if is_dozen_bet(bet):
        return any(dozen(bet.result) == int(area[-1]) for area in bet.stakes)
    return any(bet.result in sim.AREAS[area].numbers for area in bet.stakes)


def progression_stakes(bets, base_unit):
    """The stake the run set for each of its bets, then the stake it had set for the next one, retraced from
    the bets on the table by the progression, with the run's own arithmetic."""
    step, stake = 0, round(base_unit, 2)
    stakes = [stake]
    for bet in bets:
        if not is_dozen_bet(bet) and won(bet):
            if step:
                stake = round(2 * base_unit * sim.fibonacci(step), 2)
        else:
            step = 0 if won(bet) else step + 1
            stake = round(base_unit * sim.fibonacci(step), 2)
        stakes.append(stake)
    return stakes


def assert_the_progression_is_retraced(session, base_unit=1):
    """The stakes retraced from the bets on the table are those the run placed and showed the window, and
    the next one is what the last steps the run asked the multiplier of tell."""
    stakes = progression_stakes(session.bets, base_unit)
    assert [amount(stake) for stake in stakes[:-1]] == [sum(bet.stakes.values()) for bet in session.bets]
    shown = session.table.windows[0].stakes
    assert [shown[number] for number in range(1, len(session.bets))] == stakes[1:-1]
    assert stop.next_stake(session.table.steps_asked, base_unit, sim.fibonacci) == stakes[-1]
    return stakes[-1]


def assert_the_run_ended_for_its_reason(session):
    target = amount(session.initial_balance) + amount(session.goal)
    balance = amount(session.balance)
    if session.outcome == "Won":
        assert balance >= target > amount(session.balances[-2])
    else:
        assert session.outcome == "Lost"
        assert amount(session.initial_balance) - amount(session.max_loss) <= balance < target


# --- every option, both casino kinds, with and without the wait, la partage or not -----------------

@pytest.mark.parametrize("even_bet, dozen_bet, wait, casino, table, seed", [
    ("Zephrant Red", "Zephrant FTW dozens", "", CASINO, "Auto Roulette", 100),
    ("Zephrant Black", "Zephrant Plague", "3", CASINO, "French Roulette", 101),
    ("Zephrant Even", "Zephrant FTW dozens", "2", STAKE_US, "Auto Roulette", 102),
    ("Zephrant Odd", "Zephrant Plague", "0", STAKE_US, "French Roulette", 103),
    ("Zephrant Low", "Zephrant FTW dozens", "", CASINO, "La Partage Roulette", 104),
    ("Zephrant High", "Zephrant Plague", "4", CASINO, "Auto Roulette", 105),
    ("Zephrant FTW Color", "Zephrant FTW dozens", "", CASINO, "French Roulette", 106),
    ("Zephrant FTW Parity", "Zephrant Plague", "", STAKE_US, "Auto Roulette", 107),
    ("Zephrant FTW Range", "Zephrant FTW dozens", "", STAKE_US, "French Roulette", 208),
    ("Zephrant Any Even Bet", "Zephrant FTW dozens", "2", CASINO, "Auto Roulette", 109),
    ("Zephrant Any Even Bet", "Zephrant Plague", "3", STAKE_US, "French Roulette", 110),
    ("Zephrant Any Even Bet", "Zephrant Plague", "", CASINO, "Auto Roulette", 111),
])
@pytest.mark.clock
def test_a_whole_run_keeps_the_tables_count_and_its_records(play, even_bet, dozen_bet, wait, casino, table, seed):
    session = play(even_bet, dozen_bet, wait, casino=casino, table=table, seed=seed)
    assert_the_host_kept_what_the_run_did(session)
    assert_the_run_ended_for_its_reason(session)
    next_stake = assert_the_progression_is_retraced(session)
    limits = stop.RunLimits.rounded(300, 40, 200, 5000)
    (reason,) = stop.stop_reasons(session.balance, next_stake, limits)
    assert reason.startswith("the goal is reached" if session.outcome == "Won" else
                             f"the next stake of {next_stake:.2f} would pass the loss limit")

    # What stood on the table is what the options ask for; without a wait "Any Even Bet" follows the colour.
    played = "Zephrant FTW Color" if (even_bet, wait) == ("Zephrant Any Even Bet", "") else even_bet
    assert session.even_money_areas() <= EVEN_MONEY_OF_OPTION[played]
    waited = wait not in ("", "0")
    assert (len(session.table.spins) > len(session.bets)) == waited  # spins watched for the start signal
    # Waiting at a casino that shows all its results, a scan keeps the session alive with a chip it takes back.
    scan_chips = [entry for entry in session.table.ledger.entries if entry.kind == "undo"]
    assert bool(scan_chips) == (waited and casino != STAKE_US)

    dozen_bets = session.dozen_bets()
    assert dozen_bets, "the run never reached the dozen phase"
    for bet in dozen_bets:
        dozens = {int(area.removeprefix("dozen ")) for area in bet.stakes}
        previous = session.table.history[bet.number - len(session.table.spins) - 2]
        if dozen_bet == "Zephrant Plague":
            assert dozens == {1, 2, 3} - {dozen(previous)}
        else:
            assert len(dozens) == 2 and dozen(previous) in dozens

    # The zero gives back half of each even-money stake at la partage tables only.
    zeros_on_even_money = [spin for spin in session.bets if spin.result == 0 and set(spin.stakes) - {
        "dozen 1", "dozen 2", "dozen 3"}]
    refunds = [entry for entry in session.table.ledger.entries if entry.kind == "la partage"]
    assert zeros_on_even_money, "no zero came up while even-money chips stood"
    assert len(refunds) == (len(zeros_on_even_money) if session.table.la_partage else 0)


# --- the reason a run ends ----------------------------------------------------------------------

LOSS_LIMIT_PASSED = "the next stake of {} would pass the loss limit: the balance {} less {} is {}, below {} (the initial " \
                    "balance 100.00 less the loss limit {})"
TABLE_LIMIT_PASSED = "the next stake of {} is above the table's limit of {} on an even-money chance, which the run " \
                     "applies to its dozen stakes too"


@pytest.mark.parametrize("results, goal, max_loss, limits, base_unit, outcome, balance, stakes, why", [
    # Two losses, a win at step 2 and a dozen win: 100 - 1 - 1 + 2 + 2 = 102, the goal of 2.
    ([BLACK, BLACK, RED, 14], 2, 50, {}, 1, "Won", 102, [1, 1, 2, 4],
     "the goal is reached: the balance 102.00 is at least 102.00 (the initial balance 100.00 plus the goal 2.00)"),
    # Six losses: 100 - 20 = 80, and the next stake of 13 would pass the loss limit of 20.
    ([BLACK] * 6, 50, 20, {}, 1, "Lost", 80, [1, 1, 2, 3, 5, 8],
     LOSS_LIMIT_PASSED.format("13.00", "80.00", "13.00", "67.00", "80.00", "20.00")),
    # The same losses at a table that takes at most 10 on an even chance: the stake of 13 is refused by the run.
    ([BLACK] * 6, 50, 90, {"even money": 10}, 1, "Table Limit", 80, [1, 1, 2, 3, 5, 8],
     TABLE_LIMIT_PASSED.format("13.00", "10.00")),
    # A loss and a win bring the balance back to 100, and the dozen stake of 2 is over the limit of 1.5.
    ([BLACK, RED], 50, 50, {"even money": 1.5}, 1, "Tied", 100, [1, 1], TABLE_LIMIT_PASSED.format("2.00", "1.50")),
    # A base unit above the loss limit: not a single bet.
    ([], 50, 5, {}, 10, "Tied", 100, [], LOSS_LIMIT_PASSED.format("10.00", "100.00", "10.00", "90.00", "95.00", "5.00")),
])
def test_the_run_ends_for_the_reason_its_outcome_names(play, results, goal, max_loss, limits, base_unit, outcome,
                                                       balance, stakes, why):
    session = play("Zephrant Red", "Zephrant Plague", results=results, base_unit=base_unit, initial_balance=100,
                   goal=goal, max_loss=max_loss, limits=limits)
    assert (session.outcome, session.balance) == (outcome, balance)
    assert [sum(bet.stakes.values()) for bet in session.bets] == stakes
    assert len(session.table.spins) == len(results)  # the run stopped as soon as its reason held
    assert_the_host_kept_what_the_run_did(session)
    assert_the_progression_is_retraced(session, base_unit)
    options = argparse.Namespace(base_unit=base_unit, balance=100, goal=goal, loss_limit=max_loss)
    live_run = demo_summary.LiveRun(session.table, session.outcome, session.spins, session.balances, 0.0,
                                    session.table.steps_asked)
    assert demo_summary.why_it_stopped(live_run, options) == [why]


# --- the chart ---------------------------------------------------------------------------------------

def test_the_chart_draws_each_stake_at_the_spin_that_settled_it(play):
    # Waiting for two blacks in a row: the table spins more often than the run bets. A loss on red, a
    # win at step 1, a dozen win on 14 (dozens 2 and 3 after a red 1), then a wait and a win on red.
    results = [BLACK, BLACK, BLACK, RED, 14, BLACK, BLACK, RED, RED, RED]
    notes = sim.ChartNotes("Zephrant Red, Zephrant Plague, wait 2", sim.Levels(goal=102, loss_limit=80))
    session = play("Zephrant Red", "Zephrant Plague", "2", results=results, shown=[RED], initial_balance=100, goal=2,
                   max_loss=20, chart_notes=notes)
    assert (session.outcome, session.balance, session.balances) == ("Won", 102, [100, 99, 100, 101, 102])
    (window,) = session.table.windows
    assert [record.number for record in window.settled.values()] == [bet.number for bet in session.bets]
    assert len(session.table.spins) > len(session.bets)

    chart = window.session_chart()
    assert (chart.spins, chart.balances, chart.initial_balance) == ([0, 1, 2, 3, 4], [100, 99, 100, 101, 102], 100)
    assert chart.stakes == [sim.StakeBar(1, Decimal(1), False), sim.StakeBar(2, Decimal(1), False),
                            sim.StakeBar(3, Decimal(2), True), sim.StakeBar(4, Decimal(1), False)]
    assert (chart.levels, chart.subtitle) == (notes.levels, notes.settings)
    assert chart.title == "Quorvane on Kelmora Live, Auto Roulette: Won, balance 102.00 after 4 spins, from 100.00"
    assert window.chart.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


# --- the one cent ---------------------------------------------------------------------------------

@pytest.mark.parametrize("base_unit, dozen_result, max_loss, outcome, balance, half, table_balance", [
    # 100 - 0.03 (a loss) - 0.03 + 0.06 (a win at step 1), then a dozen stake of 0.05 with chips of 0.03 on
    # each dozen. Lost: the run counts 99.95, the table took a cent more.
    (0.025, 4, 0.09, "Lost", 99.95, "0.03", "99.94"),
    # Won: the run adds 3 * 0.05 / 2 and rounds 100.025 up, the table pays 3 * 0.03: both 100.03.
    (0.025, 14, 0.09, "Won", 100.03, "0.03", "100.03"),
    # A dozen stake of 0.09 has chips of 0.04 on each dozen: lost, the table took a cent less.
    (0.045, 4, 0.12, "Lost", 99.91, "0.04", "99.92"),
    # Won: the run counts round(99.91 + 0.135, 2) = 100.05, the table 99.92 + 3 * 0.04 = 100.04.
    (0.045, 14, 0.12, "Won", 100.05, "0.04", "100.04"),
])
def test_a_dozen_stake_of_odd_cents_is_the_one_case_that_leaves_run_and_table_a_cent_apart(
        play, base_unit, dozen_result, max_loss, outcome, balance, half, table_balance):
    # The even-money stakes are round(base_unit, 2); the dozen stake at step 1 is round(2 * base_unit, 2).
    session = play("Zephrant Red", "Zephrant Plague", results=[BLACK, RED, dozen_result], base_unit=base_unit,
                   initial_balance=100, goal=0.02, max_loss=max_loss, chips=(0.01, 0.05, 0.1, 1))
    assert (session.outcome, session.balance) == (outcome, balance)
    dozen_stake = round(2 * base_unit, 2)
    assert session.table.windows[0].stakes[2] == dozen_stake
    assert session.table.spins[2].stakes == {"dozen 2": Decimal(half), "dozen 3": Decimal(half)}
    assert session.table.ledger.balance(100) == Decimal(table_balance)
    assert_the_host_kept_what_the_run_did(session, table_minus_run=Decimal(table_balance) - amount(balance),
                                          dozen_halves_exact=False)


# --- in a fresh interpreter, with the stand-in host modules imported by name -----------------------

SIMULATED_SESSION = """
    import json, os, sys
    import simulated_table

    folder, table_name, even_bet, dozen_bet, wait = sys.argv[1:]
    table = simulated_table.seat(simulated_table.Table("Kelmora Live", table_name, "USD", folder=folder, seed=11))
    os.environ["APPDATA"] = os.path.join(folder, "appdata")
    simulated_table.write_form_data(os.environ["APPDATA"], even_bet, dozen_bet, wait)
    import Quorvane
    Quorvane.time = table.clock
    reported = []
    send_email = table.send_email
    table.send_email = lambda *args, **kwargs: (reported.append(args), send_email(*args, **kwargs))
    Quorvane.Quorvane_Strategy("Kelmora Live", table_name, "USD", 1, 300, 30, 200, 0, "player@example.com", "2.4",
                               True)
    print(json.dumps({"outcome": reported[0][3], "balance": reported[0][7],
                      "table balance": float(table.ledger.balance(300)), "spins": len(table.spins),
                      "refused": [str(refusal) for refusal in table.refused],
                      "dozen bets": sum(1 for spin in table.spins if "dozen" in repr(spin)),
                      "chart": table.windows[0].chart.exists()}))
"""


@pytest.mark.parametrize("table_name, even_bet, dozen_bet, wait", [
    ("Auto Roulette", "Zephrant Red", "Zephrant FTW dozens", "3"),
    ("French Roulette", "Zephrant FTW Parity", "Zephrant Plague", ""),
    ("Auto Roulette", "Zephrant Any Even Bet", "Zephrant FTW dozens", "2"),
])
def test_a_session_on_the_simulated_host_keeps_the_tables_count(tmp_path, table_name, even_bet, dozen_bet, wait):
    outcome = subprocess.run([sys.executable, "-c", textwrap.dedent(SIMULATED_SESSION), str(tmp_path), table_name,
                              even_bet, dozen_bet, wait], cwd=tmp_path, capture_output=True, text=True, timeout=300,
                             env={**os.environ, "PYTHONPATH": str(SIMULATED_HOST), "MPLBACKEND": "Agg"}, check=False)
    assert outcome.returncode == 0, outcome.stderr
    session = json.loads(outcome.stdout.splitlines()[-1])
    assert session["refused"] == []
    assert session["balance"] == pytest.approx(session["table balance"], abs=1e-9)
    assert session["outcome"] in ("Won", "Lost")
    assert session["spins"] > 10 and session["dozen bets"] > 0 and session["chart"]


# --- the demo -----------------------------------------------------------------------------------

def load_demo():
    spec = importlib.util.spec_from_file_location("demo", SIMULATED_HOST / "demo.py")
    demo = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(demo)
    return demo


demo = load_demo()


@pytest.mark.parametrize("options, message", [
    (["--even-bet", "Zephrant Pink"], "argument --even-bet: 'Zephrant Pink' is not an even-money option"),
    (["--dozen-bet", "Zephrant Red"], "argument --dozen-bet: 'Zephrant Red' is not a dozen option"),
    (["--table", "Pragmatic Roulette Classic", "--wait", "3"],
     "--wait 3 on 'Pragmatic Roulette Classic': the strategy refuses the wait option on Pragmatic tables with an "
     "information box and then ends the whole process"),
    (["--casino", "Stake_us", "--table", "Instant Roulette", "--wait", "1"],
     "the interface hides and empties the wait field"),
    (["--even-bet", "Zephrant FTW Range", "--wait", "2"], "the follow options choose their chance on every spin"),
    (["--wait", "-1"], "argument --wait: '-1' is not a whole number of spins from 0 up"),
    (["--wait", "2.5"], "argument --wait: '2.5' is not a whole number of spins"),
    (["--base-unit", "0"], "argument --base-unit: '0' is not a positive amount"),
    (["--goal", "lots"], "argument --goal: 'lots' is not an amount"),
    (["--balance", "nan"], "argument --balance: 'nan' is not an amount"),
    (["--loss-limit", "301"], "the loss limit 301 is more than the balance 300"),
    (["--base-unit", "250"], "the base unit 250 is above the loss limit 200: not a single bet could be placed"),
    (["--base-unit", "0.15"], "a base unit of 0.15 makes a stake of 0.15 (progression step 0), which the table's "
                              "chips 0.1, 0.2, 0.5, 1, 2, 5, 10, 25 cannot make"),
    (["--base-unit", "0.3", "--chips", "0.2,0.5"], "makes a stake of 0.3 (progression step 0)"),
    # 0.0249 rounds to an even-money stake of 0.02, but a dozen stake of 0.05 puts 0.03 on each dozen.
    (["--base-unit", "0.0249", "--chips", "0.02,1"],
     "a base unit of 0.0249 makes a stake of 0.03 (progression step 0)"),
    (["--chips", "0.005,1"], "the chips '0.005,1': '0.005' is less than a cent"),
    (["--casino", " "], "argument --casino: ' ' is not a casino; the choices are 'Kelmora Live', 'Stake_us'"),
    (["--table", "Nonexistent Table"], "argument --table: 'Nonexistent Table' is not a table"),
    (["--casino", "Nowhere"], "argument --casino: 'Nowhere' is not a casino"),
    (["--table", "Instant Roulette"], "Kelmora Live offers no table 'Instant Roulette'; its tables are "
                                      "'Auto Roulette', 'French Roulette', 'Auto French Roulette', "
                                      "'La Partage Roulette', 'Lightning Roulette', 'Pragmatic Roulette Classic'"),
    (["--casino", "Stake_us", "--table", "Lightning Roulette"], "Stake_us offers no table 'Lightning Roulette'"),
    (["--colour", "red"], "--colour is not an option"),
])
def test_options_the_demo_cannot_play_are_explained_before_anything_starts(tmp_path, capsys, options, message):
    with pytest.raises(SystemExit) as exit:
        demo.parse_options(["--output", str(tmp_path / "demo"), *options])
    assert exit.value.code == 2
    assert message in capsys.readouterr().err
    assert not (tmp_path / "demo").exists()


@pytest.mark.parametrize("options, chosen", [
    ([], {}),
    (["--table", "Pragmatic Roulette Classic"], {}),
    (["--even-bet", "Zephrant FTW Parity", "--wait", "0"], {}),
    (["--even-bet", "Zephrant Any Even Bet", "--wait", "4", "--casino", "Stake_us", "--table", "French Roulette"], {}),
    (["--base-unit", "0.025", "--chips", "0.01,0.05,1"], {"base_unit": 0.025}),
    (["--base-unit", "0.4", "--chips", "0.2,0.5"], {}),
    # Names are those the interface's table choice offers, whatever case they are typed in.
    (["--table", "french roulette"], {"table": "French Roulette"}),
    # A chip set is a set: a chip given twice is one chip.
    (["--chips", "0.1,0.10"], {"chips": (0.1,)}),
])
def test_options_the_demo_can_play(tmp_path, options, chosen):
    parsed = demo.parse_options(["--output", str(tmp_path), *options])
    assert {name: getattr(parsed, name) for name in chosen} == chosen


def test_help_lists_every_casino_and_table_the_interface_offers(capsys):
    with pytest.raises(SystemExit):
        demo.parse_options(["--help"])
    shown = " ".join(capsys.readouterr().out.split())
    page = (SIMULATED_HOST / "ui" / "index.html").read_text()
    offered = re.findall(r'<option value="([^"]+) - ([^"]+)">', page)
    assert len(offered) == 10
    for casino in {casino for casino, _ in offered}:
        assert f"'{casino}'" in shown
    for casino in {casino for casino, _ in offered}:
        tables = ", ".join(f"'{table}'" for found, table in offered if found == casino)
        assert f"at {casino}: {tables}" in shown


def test_an_output_folder_the_demo_cannot_use_is_a_clear_error(tmp_path, capsys):
    taken = tmp_path / "taken"
    taken.write_text("not a folder")
    assert demo.main(["--output", str(taken)]) == 1
    assert capsys.readouterr().err == f"demo: error: cannot make a session folder in {taken}: File exists\n"


@pytest.mark.parametrize("percentage, low, high", [
    (50.0, 49.02, 50.98),  # about one percentage point either side over 10000 plays
    (76.56, 75.72, 77.38),
    (0.0, 0.0, 0.04),  # never a negative chance, nor one above 100
    (100.0, 99.96, 100.0),
])
def test_the_estimate_comes_with_its_95_percent_confidence_interval(percentage, low, high):
    assert [round(bound, 2) for bound in demo_summary.confidence_interval(percentage)] == [low, high]


@pytest.mark.parametrize("base_unit, percentage, candidates, verdict", [
    (1, 76.56, [(0.5, 80.3), (1, 76.52), (2, 79.7)], "each lies within the other's 95% interval"),
    # 78.0 lies outside 75.72% to 77.38%: it happens to two estimates of one chance about one time in six.
    (1, 76.56, [(1, 78.0)], "they lie outside each other's 95% interval"),
    (0.5, 60.0, [(0.5, 61.3)], "they lie outside each other's 95% interval"),
    (0.4, 76.56, [(0.2, 76.5), (0.5, 76.5)], None),  # not one of the chips: estimated once
    (25, 76.56, [(25, None)], None),  # a chip the search does not estimate
])
def test_the_summary_explains_the_two_estimates_of_the_runs_base_unit(base_unit, percentage, candidates, verdict):
    lines = demo_summary.second_estimate_lines(base_unit, percentage, candidates)
    if verdict is None:
        assert lines == []
        return
    text = " ".join(lines)
    again = dict(candidates)[base_unit]
    assert text.startswith(f"The search below estimates base unit {base_unit} again: {again:.2f}% "
                           f"({demo_summary.interval(again)}), from 10000 plays of its own")
    assert f"The two are independent estimates of the same chance, and {verdict}" in text
    assert all(len(line) <= 96 for line in lines)


def test_the_summary_explains_the_one_cent_case(play):
    session = play("Zephrant Red", "Zephrant Plague", results=[BLACK, RED, 4], base_unit=0.025, initial_balance=100,
                   goal=0.02, max_loss=0.09, chips=(0.01, 0.05, 0.1, 1))
    lines = demo_summary.ledger_lines(session.table, session.balance, 0.025, 100)
    assert lines[:2] == ["99.94 (differs from the strategy's balance by -0.01)",
                         "1 dozen bet(s) had a stake of an odd number of cents, which explains it:"]
    assert "a stake such as 0.05 cannot be halved" in lines[2]


def test_the_summary_names_clicks_the_table_refused(play):
    # Chips of 2 on each dozen over a dozen limit of 1: the run counts a win the table never paid.
    session = play("Zephrant Red", "Zephrant Plague", results=[BLACK, BLACK, RED, 14], initial_balance=100, goal=2,
                   limits={"dozen or column": 1})
    assert session.balance == 102
    assert demo_summary.ledger_lines(session.table, session.balance, 1, 100) == [
        "100.00 (differs from the strategy's balance by -2.00)",
        "the table refused 2 click(s), first at spin 4: over the table's dozen or column limit of 1"]


def test_the_summary_says_when_the_ledger_agrees(play):
    session = play("Zephrant Red", "Zephrant Plague", results=[BLACK, BLACK, RED, 14], initial_balance=100, goal=2)
    assert demo_summary.ledger_lines(session.table, session.balance, 1, 100) == ["102.00 (agrees with the strategy's balance)"]


def summary_of(output):
    """The summary's lines as {name: value}, with the lines under a name (the chips) in a list."""
    summary, current = {}, None
    for line in output[output.index("\nSummary\n"):].splitlines()[2:]:
        if found := re.fullmatch(r"   ([a-z-' ]+):\s+(.*)", line):
            current = found.group(1)
            summary[current] = found.group(2)
        elif current is not None:
            summary.setdefault(current + " lines", []).append(line.strip())
    return summary


@pytest.mark.clock
def test_the_demo_plays_a_session_and_sums_it_up(tmp_path):
    # A small session: chips of 10 and 25 are above the goal of 5 and are not estimated.
    options = ["--balance", "50", "--goal", "5", "--loss-limit", "20", "--seed", "3", "--wait", "2",
               "--even-bet", "Zephrant Black", "--output", str(tmp_path / "out")]
    demo_run = subprocess.run([sys.executable, str(SIMULATED_HOST / "demo.py"), *options], cwd=tmp_path,
                              capture_output=True, text=True, timeout=300, check=False)
    assert demo_run.returncode == 0, demo_run.stderr
    output = demo_run.stdout
    session = tmp_path / "out" / "session-001"

    # The strategy went into the copy of the interface only.
    assert "   strategy choice: Quadrel, Nerivo, Brassveil, Quorvane\n" in output
    page = (session / "ui" / "index.html").read_text()
    assert '<option value="Quorvane">Quorvane</option>' in page and 'id="option_menu_zephrant_dozen_bet"' in page
    assert "Quorvane" not in (SIMULATED_HOST / "ui" / "index.html").read_text()

    summary = summary_of(output)
    spins, balances = sim.read_series(session / "records")
    (record,) = sim.read_runs(session / "records")
    assert summary["outcome"] == record["outcome"]
    assert summary["why it stopped"].startswith({"Won": "the goal is reached: the balance ",
                                                 "Lost": "the next stake of "}[record["outcome"]])
    assert summary["spins"].startswith(f"{spins[-1]} played by the run")
    spun = int(re.search(r"the table spun (\d+)", summary["spins"]).group(1))
    # Progress in the run's own spins, every tenth; the strategy's own lines framed as its own.
    progress = re.findall(r"^   spin +(\d+): +\d+ (?:red|black|green) +chips: ", output, re.MULTILINE)
    assert progress == [str(number) for number in range(10, spins[-1] + 1, 10)] and progress
    assert "\n   progress: every 10th spin of the run, counted as the run counts them (the spins it bets on" in output
    watched = sum(int(count) for count in re.findall(r"\((\d+) spins only watched since the line before\)", output))
    assert 0 < watched <= spun - spins[-1]
    for line in ("Please wait while calculating the probability ...",
                 "Please wait while calculating the optimal base unit ..."):
        assert f"\n   | Quorvane says: {line}\n" in output and f"\n{line}" not in output
    assert summary["final balance"] == f"{balances[-1]:.2f}"
    assert summary["table's ledger"] == f"{balances[-1]:.2f} (agrees with the strategy's balance)"
    assert summary["form data"] == "consumed (the file is empty)"
    assert (session / "appdata" / "Kelmora_Roulette" / "form_data.txt").read_bytes() == b""

    # The estimate and its interval: about one percentage point either side of it.
    found = re.fullmatch(r"(\S+)% of 10000 simulated plays reach the goal \(95% confidence interval (\S+)% to "
                         r"(\S+)%; \S+ s\)", summary["estimate"])
    percentage, low, high = (float(value) for value in found.groups())
    assert low < percentage < high and 0.5 < high - percentage < 1 and 0.5 < percentage - low < 1

    # Every chip with its estimate, each printed as it was estimated, and the best of them.
    chips = [line.split(maxsplit=1) for line in summary["best base unit lines"]]
    assert [chip for chip, _ in chips] == [str(chip) for chip in sim.DEFAULT_CHIPS]
    estimates = {chip: float(shown.split("%")[0]) for chip, shown in chips if not shown.startswith("not")}
    assert list(estimates) == ["0.1", "0.2", "0.5", "1", "2", "5"]
    assert [shown for chip, shown in chips if chip not in estimates] == ["not estimated (above the goal)"] * 2
    for chip, estimate in estimates.items():
        assert f"   base unit {chip}: {estimate:.2f}% (" in output
    # The run's own base unit, 1, is estimated twice: the summary says the two are independent estimates.
    assert " ".join(summary["estimate lines"]).startswith(f"The search below estimates base unit 1 again: "
                                                          f"{estimates['1']:.2f}% (")
    best = max(estimates.values())
    best_chip = next(chip for chip, estimate in estimates.items() if estimate == best)
    assert summary["best base unit"] == f"{best_chip} ({best:.2f}%, 95% interval {demo_summary.interval(best)})"
    best_line = summary["best base unit lines"][list(estimates).index(best_chip)]
    assert best_line == f"{best_chip}   {best:.2f}%   ({demo_summary.interval(best)})   <- best"

    # Where the host's records, the report and the chart are.
    assert summary["records"] == f"{session / 'records' / 'balance_series.jsonl'}, {session / 'records' / 'runs.csv'}"
    logged = sim.read_spin_log(Path(summary["every spin"]))
    assert Path(summary["every spin"]) == session / "records" / "spins.csv"
    assert len(logged) == spun and logged[-1]["balance after"] == f"{balances[-1]:.2f}"
    assert max(int(row["bet"] or 0) for row in logged) == spins[-1]
    report = Path(summary["e-mail report"])
    assert report.parent == session / "outbox"
    body = email.message_from_bytes(report.read_bytes(), policy=email.policy.default).get_content()
    assert f"Outcome: {record['outcome']}" in body and f"Final balance: {balances[-1]}" in body
    assert Path(summary["chart"]).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"

    # Last, the same settings over 1000 sessions of the real strategy, beside the estimate.
    backtest = output[output.index("\n6. Backtesting the same settings over 1000 sessions of the real strategy\n"):]
    assert "   sessions          1000 (1000 finished)" in backtest and "   estimate          The plug-in's estimate" in backtest


@pytest.mark.clock
def test_an_interrupted_run_is_summed_up_from_the_tables_ledger(tmp_path, capsys):
    table = sim.Table(CASINO, "Auto Roulette", CURRENCY, folder=tmp_path, results=[BLACK, RED, 14])
    casino, name = table.casino, table.name
    table.click_at_base_unit(casino, name, CURRENCY, 1, 100, 100, VERSION)
    for _ in range(2):  # a loss and a win on red
        table.click_on_red(casino, name)
        table.bet_time_closed(casino, name)
        table.can_I_bet(casino, name)
    table.click_on_twelve(casino, name, 2)  # interrupted while chips stood on the third spin
    table.click_on_twelve(casino, name, 3)

    chart = demo_summary.print_interrupted_run(argparse.Namespace(balance=100), table)
    summary = summary_of(capsys.readouterr().out.replace(
        "Summary of the spins played: the live run was interrupted (Ctrl-C)", "Summary"))
    assert summary == {
        "outcome": "none: interrupted after 2 spins of the run, before any of its conditions ended it",
        "spins": "2 played by the run (the table spun 2): 0:01:10 at the table",
        "table's ledger": "98.00 (from 100.00: -2.00)",
        "table's ledger lines": ["counting as staked the 2.00 in chips on the table's spin 3, not decided yet: the "
                                 "table holds them"],
        "every spin": str(tmp_path / "records" / "spins.csv"),
        "chart": f"{tmp_path / 'charts' / 'spins_played.png'} (the spins played)",
        "records": "none: the run saves its records and sends its report only when it ends by itself",
    }
    assert chart.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    logged = table.spin_log(100)
    drawn = sim.SessionChart.of_spins_played("Quorvane", "here", "interrupted", logged, 100, None)
    assert (drawn.spins, drawn.balances) == ([0, 1, 2], [100, 99, 100])
    assert drawn.stakes == [sim.StakeBar(1, Decimal(1), False), sim.StakeBar(2, Decimal(1), False)]


# The demo at its real pace on a table whose rhythm is quickened to a spin every 50 ms of wall time, with
# Python's own handling of Ctrl-C, SIGTERM and SIGHUP whatever the test runner's (a process may inherit one ignored).
QUICK_REAL_PACE = """
import runpy, signal, sys
import simulated_table

class QuickTable(simulated_table.Table):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, betting_time=0.02, spin_time=0.03, **kwargs)

simulated_table.Table = QuickTable
signal.signal(signal.SIGINT, signal.default_int_handler)
for signum in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(signum, signal.SIG_DFL)
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


@pytest.mark.clock
@pytest.mark.parametrize("signum, cause", [(signal.SIGINT, "Ctrl-C"), (signal.SIGTERM, "SIGTERM"),
                                           (signal.SIGHUP, "SIGHUP")], ids=["Ctrl-C", "SIGTERM", "SIGHUP"])
def test_ctrl_c_ends_a_session_cleanly_with_the_spins_played(tmp_path, signum, cause):
    # A `kill` (SIGTERM) and a closed terminal (SIGHUP) end it as Ctrl-C does, with the signal's exit status.
    command = [sys.executable, "-c", QUICK_REAL_PACE, str(SIMULATED_HOST / "demo.py"), "--real-pace",
               "--dozen-bet", "Zephrant Plague", "--output", str(tmp_path / "out")]
    demo_run = subprocess.Popen(command, cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env={**os.environ, "PYTHONPATH": str(SIMULATED_HOST)})
    printed = []
    try:
        for line in demo_run.stdout:  # every spin of the run is printed at real pace
            printed.append(line)
            if line.startswith("   spin    3: "):
                break
        demo_run.send_signal(signum)
        rest, errors = demo_run.communicate(timeout=120)
    finally:
        demo_run.kill()
    output = "".join(printed) + rest
    assert demo_run.returncode == 128 + signum, errors
    assert "Traceback" not in errors + output

    assert f"\nSummary of the spins played: the live run was interrupted ({cause})\n" in output
    summary = summary_of(output.replace(f"Summary of the spins played: the live run was interrupted ({cause})",
                                        "Summary"))
    session = tmp_path / "out" / "session-001"
    logged = sim.read_spin_log(session / "records" / "spins.csv")
    bets = [row for row in logged if row["bet"]]
    assert len(bets) >= 3
    assert summary["outcome"] == (f"none: interrupted after {len(bets)} spins of the run, before any of its "
                                  "conditions ended it")
    assert summary["spins"].startswith(f"{len(bets)} played by the run (the table spun {len(logged)}): ")
    # The table's ledger: the spins decided, and any chips standing on the spin being played.
    standing = [Decimal(found.group(1)) for line in summary.get("table's ledger lines", [])
                if (found := re.match(r"counting as staked the (\S+) in chips on the table's spin (\d+), ", line))]
    assert len(standing) == len(summary.get("table's ledger lines", []))
    balance = Decimal(logged[-1]["balance after"]) - sum(standing, Decimal(0))
    assert summary["table's ledger"] == f"{balance:.2f} (from 300.00: {balance - 300:+.2f})"
    assert summary["every spin"] == str(session / "records" / "spins.csv")
    assert summary["chart"] == f"{session / 'charts' / 'spins_played.png'} (the spins played)"
    assert (session / "charts" / "spins_played.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert not (session / "records" / "runs.csv").exists() and not (session / "outbox").exists()


def test_the_strategys_own_lines_are_framed_while_the_demo_plays_and_only_then(host, capsys, monkeypatch):
    host.answer("fibonacci", using=sim.fibonacci)
    monkeypatch.setattr(Quorvane, "random", random.Random(1))  # a generator of its own: the shared one stays
    with pytest.raises(KeyboardInterrupt), progress.strategy_voice(Quorvane):
        Quorvane.Quorvane_Percentage(1, 10, 1, 5, "demo")
        raise KeyboardInterrupt
    assert capsys.readouterr().out == "   | Quorvane says: Please wait while calculating the probability ...\n"
    assert "print" not in vars(Quorvane)


INTERRUPTED_ESTIMATE = """
import runpy, sys
import Quorvane

def interrupted(*arguments):
    raise KeyboardInterrupt  # as Ctrl-C lands in the middle of the estimate's plays

Quorvane.Quorvane_Percentage = interrupted
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


def test_ctrl_c_during_the_estimates_leaves_them_out_of_the_runs_whole_summary(tmp_path):
    demo_run = subprocess.run([sys.executable, "-c", INTERRUPTED_ESTIMATE, str(SIMULATED_HOST / "demo.py"),
                               "--output", str(tmp_path / "out")], cwd=tmp_path, capture_output=True, text=True,
                              env={**os.environ, "PYTHONPATH": str(SIMULATED_HOST)}, timeout=300, check=False)
    assert demo_run.returncode == 128 + signal.SIGINT, demo_run.stderr
    assert "Traceback" not in demo_run.stderr + demo_run.stdout
    assert "\n   interrupted (Ctrl-C): the estimates not made are left out of the summary\n" in demo_run.stdout
    assert "\n5. Searching" not in demo_run.stdout
    summary = summary_of(demo_run.stdout)
    (record,) = sim.read_runs(tmp_path / "out" / "session-001" / "records")
    assert (summary["outcome"], summary["final balance"]) == (record["outcome"], f"{float(record['balance']):.2f}")
    assert summary["estimate"] == "not made (interrupted)"
    assert summary["best base unit"] == "not searched (interrupted)"
    assert Path(summary["chart"]).exists() and Path(summary["every spin"]).exists()


def test_the_base_unit_search_runs_once_and_keeps_every_candidates_estimate(tmp_path, monkeypatch, capsys):
    table = sim.Table(CASINO, "Auto Roulette", CURRENCY, folder=tmp_path, seed=1)
    for name, value in table.bindings().items():
        monkeypatch.setattr(Quorvane, name, value)
    options = demo.parse_options(["--balance", "50", "--goal", "5", "--loss-limit", "20", "--output", str(tmp_path)])
    estimate = Quorvane.Quorvane_Percentage

    (best, best_percentage), candidates = demo.search_base_unit(Quorvane, table, options)
    assert Quorvane.Quorvane_Percentage is estimate
    assert [chip for chip, _ in candidates] == list(sim.DEFAULT_CHIPS)
    estimates = [found for _, found in candidates[:6]]
    assert [found for _, found in candidates[6:]] == [None, None]  # 10 and 25 are above the goal
    assert all(0 <= found <= 100 for found in estimates)
    assert (best, best_percentage) == (sim.DEFAULT_CHIPS[estimates.index(max(estimates))], max(estimates))
    printed = capsys.readouterr().out
    assert printed.count("Please wait while calculating the optimal base unit ...") == 1
    assert [float(found) for found in re.findall(r"base unit \S+: (\S+)%", printed)] == pytest.approx(estimates,
                                                                                                      abs=0.005)

    def no_chips(*arguments):
        raise ConnectionError("the table is gone")

    monkeypatch.setattr(table.spinwright, "get_base_units", no_chips)
    with pytest.raises(ConnectionError):
        demo.search_base_unit(Quorvane, table, options)
    assert Quorvane.Quorvane_Percentage is estimate
