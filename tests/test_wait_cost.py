"""What a wait costs: the table spins a start signal takes on average, worked out exactly, checked
against the native scans on the simulated table, said before anything plays and refused beyond reason.
"""

import statistics
import subprocess
import sys

import numpy
import pytest

import Quorvane
from conftest import SIMULATED_HOST, load_backtest, load_simulated_table

sim = load_simulated_table()
load_backtest()
import demo  # noqa: E402
from backtest import command  # noqa: E402
from session import start_signal  # noqa: E402
from session.options import ANY_EVEN_BET  # noqa: E402

ENVIRONMENT = {"PYTHONPATH": str(SIMULATED_HOST), "MPLBACKEND": "Agg"}


@pytest.fixture(autouse=True)
def host_modules_restored(monkeypatch):
    """Each scan binds its own table into the plug-in; the other tests find their bindings again."""
    for name in ("Spinwright", "Live_Graph", "time"):
        monkeypatch.setattr(Quorvane, name, getattr(Quorvane, name))


def watched_spins(casino, even_bet, wait, seed):
    """The spins the native scan watches on a fresh table, its wheel seeded, until its signal: a scan of
    a progression that has begun (`just_start` false), as every scan of a session but the first."""
    table = sim.Table(casino, "Auto Roulette", "USD", folder=None, seed=seed)
    for name, value in table.bindings().items():
        setattr(Quorvane, name, value)
    if even_bet == ANY_EVEN_BET:
        Quorvane.scan_n_numbers_all_even_bets(casino, "Auto Roulette", "USD", 100, 100, "test", wait, False)
    else:
        Quorvane.scan_n_numbers(casino, "Auto Roulette", "USD", 100, 100, "test", even_bet, wait, False)
    table.last_decided_spin()
    return len(table.spins)


@pytest.mark.parametrize("casino, even_bet, wait, exact", [
    # At Stake_us a later scan reads only new spins: what it watches is the figure itself.
    ("Stake_us", "Zephrant Red", 2, lambda: start_signal.run_of(2)),
    ("Stake_us", ANY_EVEN_BET, 3, lambda: start_signal.window_of(3)),
    # A window of one result that is a zero is doubled, and stays so: without that, exactly 1.
    ("Stake_us", ANY_EVEN_BET, 1, lambda: start_signal.window_of(1)),
    # Elsewhere the scan first reads the result already on the screen (any number, on a fresh table):
    # one spin fewer on average.
    ("Kelmora Live", "Zephrant Black", 2, lambda: start_signal.run_of(2) - 1),
    ("Kelmora Live", ANY_EVEN_BET, 4, lambda: start_signal.window_of(4) - 1),
])
def test_the_exact_cost_is_what_the_native_scan_watches_on_the_table(casino, even_bet, wait, exact):
    # 3000 scans: the mean's standard error is a fifth of a spin or less, so the figure a spin apart (the
    # first reading counted, or not) or the doubled window left out would fail by more than 4 of them.
    watched = [watched_spins(casino, even_bet, wait, seed) for seed in range(3000)]
    error = statistics.stdev(watched) / len(watched) ** 0.5
    assert abs(statistics.fmean(watched) - exact()) <= 4 * error


@pytest.mark.parametrize("window", [2, 3, 5, 8, 10])
def test_the_chain_of_the_window_is_solved_as_a_direct_solution_solves_it(window):
    chain = start_signal._WindowChain(window)
    transitions = numpy.zeros((chain.reads.size, chain.reads.size))
    numpy.add.at(transitions, (chain.rows, chain.columns), chain.chances)
    direct = numpy.linalg.solve(numpy.eye(chain.reads.size) - transitions, chain.reads)
    assert numpy.abs(chain.values - direct).max() <= 1e-6


@pytest.mark.parametrize("wait, spins", [
    # The run of n on one chance: the sum of (37/18)^k for k = 1 to n.
    (1, 37 / 18), (2, 37 / 18 + (37 / 18) ** 2), (12, 11_079.6), (15, 96_244.9), (16, 197_838.7),
])
def test_the_cost_of_a_run_on_one_chance(wait, spins):
    assert start_signal.run_of(wait) == pytest.approx(spins, abs=0.05)


def test_the_lower_bound_of_a_window_never_exceeds_its_exact_cost():
    for wait in range(1, 17):
        assert start_signal.window_lower_bound(wait) <= start_signal.window_of(wait)


@pytest.mark.parametrize("even_bet, longest, spins", [
    ("Zephrant Red", 15, 96_245),
    ("Zephrant Low", 15, 96_245),
    (ANY_EVEN_BET, 18, 55_586),
])
def test_the_longest_wait_within_reason(even_bet, longest, spins):
    found = start_signal.longest_wait(even_bet)
    assert (found.wait, round(found.spins)) == (longest, spins)
    assert start_signal.wait_cost(even_bet, longest + 1).beyond_reason


def refusal(wait, even_bet, signal, spins, days, longest):
    return (f"--wait {wait} with {even_bet!r}: its start signal ({signal}) would take {spins} table spins on "
            f"average (about {days} at the table's 35 seconds a spin), before every progression; a wait may cost at "
            f"most 100,000 spins: the longest with this option is --wait {longest}")


RUN = "{} results in a row on the opposite chance, a zero breaking the run"
WINDOW = "one of the six even chances missing from the last {} results"


@pytest.mark.parametrize("tool, typed, line", [
    ("backtest", ["--wait", "16"], refusal(16, "Zephrant Red", RUN.format(16), "197,839", "80.1 days", 15)),
    ("demo", ["--wait", "40"], refusal(40, "Zephrant Red", RUN.format(40), "6.4e+12", "7,105,276 years", 15)),
    ("demo", ["--even-bet", "any even bet", "--wait", "19"],
     refusal(19, ANY_EVEN_BET, WINDOW.format(19), "108,234", "43.8 days", 18)),
    # Too long to work out exactly, and already beyond reason by a lower bound.
    ("backtest", ["--even-bet", ANY_EVEN_BET, "--wait", "40"],
     refusal(40, ANY_EVEN_BET, WINDOW.format(40), "at least 6.5e+10", "71,885 years", 18)),
])
def test_a_wait_beyond_reason_is_refused_with_its_cost(capsys, tool, typed, line):
    with pytest.raises(SystemExit) as exit:
        (command.parse if tool == "backtest" else demo.parse_options)(typed)
    assert exit.value.code == 2
    assert capsys.readouterr().err.splitlines()[0].startswith(f"{tool}: error: {line}")


def test_a_sweep_leaves_out_the_waits_beyond_reason_and_plays_the_others(capsys):
    parsed = command.parse(["--wait", "0", "12", "16", "--even-bet", "Red", "Any Even Bet"])
    assert [(settings.even_bet, settings.wait) for settings in parsed.combinations] == [
        ("Zephrant Red", 0), ("Zephrant Red", 12), ("Zephrant Any Even Bet", 0), ("Zephrant Any Even Bet", 12),
        ("Zephrant Any Even Bet", 16)]
    left_out = capsys.readouterr().err.splitlines()
    assert len(left_out) == 1 and "--wait 16 with 'Zephrant Red': its start signal" in left_out[0]


def test_each_wait_played_is_told_once_with_its_options():
    assert start_signal.told_costs([("Zephrant Red", 0), ("Zephrant Red", 3), ("Zephrant Black", 3),
                                    (ANY_EVEN_BET, 3), ("Zephrant Red", 3)]) == [
        "--wait 3 with 'Zephrant Red' or 'Zephrant Black': its start signal (3 results in a row on the opposite "
        "chance, a zero breaking the run) takes 15 table spins on average (about 8.7 minutes at the table's 35 "
        "seconds a spin), before the first bet of every progression",
        "--wait 3 with 'Zephrant Any Even Bet': its start signal (one of the six even chances missing from the last "
        "3 results) takes 3.9 table spins on average (about 2.3 minutes at the table's 35 seconds a spin), before the "
        "first bet of every progression"]


def test_the_backtest_tells_what_a_wait_costs_before_it_plays(tmp_path):
    done = subprocess.run([sys.executable, "-m", "backtest", "--output", str(tmp_path / "out"), "--sessions", "2",
                           "--workers", "1", "--wait", "2", "--even-bet", "black"], cwd=tmp_path,
                          env={**__import__("os").environ, **ENVIRONMENT}, capture_output=True, text=True,
                          timeout=300, check=False)
    assert done.returncode == 0, done.stderr
    told, heading = done.stdout.splitlines()[:2]
    assert heading.startswith("Backtest: 2 session(s) of 1 combination(s)")
    assert told == ("--wait 2 with 'Zephrant Black': its start signal (2 results in a row on the opposite chance, "
                    "a zero breaking the run) takes 6.3 table spins on average (about 3.7 minutes at the table's 35 "
                    "seconds a spin), before the first bet of every progression")


def test_the_demo_tells_what_a_wait_costs_before_it_plays(tmp_path, capsys):
    options = demo.parse_options(["--output", str(tmp_path), "--even-bet", "Any Even Bet", "--wait", "6"])
    demo.print_heading(options, tmp_path / "session-001")
    assert capsys.readouterr().out.splitlines()[2] == (
        "   --wait 6 with 'Zephrant Any Even Bet': its start signal (one of the six even chances missing from the "
        "last 6 results) takes 22 table spins on average (about 12.7 minutes at the table's 35 seconds a spin), "
        "before the first bet of every progression")
