"""What the plug-in's estimate costs, worked out before it starts: held to the spins the native plays
take, refused beyond its bound before anything is played (the backtest) or estimated (the demo), and
followed play by play while a long one runs, with the very same result.
"""

import json
import random
import types

import pytest

import Quorvane
from conftest import load_backtest, load_simulated_table

sim = load_simulated_table()
load_backtest()
import demo  # noqa: E402
from backtest import command  # noqa: E402
from backtest.figures import estimate as backtest_estimate  # noqa: E402
from session import estimate_cost  # noqa: E402

BEYOND_REASON = {"base_unit": 1, "balance": 1e9, "goal": 1e9, "loss_limit": 1e9}


@pytest.fixture(autouse=True)
def host_modules_restored(monkeypatch):
    for name in ("Spinwright", "Live_Graph", "time", "random", "Quorvane_Simulator", "Quorvane_Percentage"):
        monkeypatch.setattr(Quorvane, name, getattr(Quorvane, name))


def native_spins_a_play(base_unit, balance, goal, loss_limit, plays):
    """The mean spins of the native plays, each spin counted where it draws its result."""
    drawn = 0
    generator = random.Random(11)

    def choice(numbers):
        nonlocal drawn
        drawn += 1
        return generator.choice(numbers)

    Quorvane.Spinwright = sim.Table(folder=None, seed=1).spinwright  # the host's fibonacci
    Quorvane.random = types.SimpleNamespace(choice=choice)
    for _ in range(plays):
        Quorvane.Quorvane_Simulator(base_unit, balance, goal, loss_limit)
    return drawn / plays


@pytest.mark.parametrize("money, plays", [
    ((1, 300, 30, 200), 4000),  # the demo's
    ((10, 300, 30, 200), 4000),  # a few cycles a play
    ((0.5, 300, 300, 200), 1000),  # the goal far
    ((1, 1_000_000, 30, 1_000_000), 4000),  # the loss limit far: deep steps, rarely reached
    ((0.025, 50, 10, 30), 1000),  # stakes rounded to the cent
    ((0.2, 500, 500, 500), 500),  # beyond the grid's exact reach: interpolated
])
def test_the_spins_worked_out_are_those_the_native_plays_take(money, plays):
    worked_out = estimate_cost.spins_a_play(*money)
    assert worked_out == pytest.approx(native_spins_a_play(*money, plays), rel=0.06)


def test_the_grid_changes_the_spins_worked_out_by_little():
    money = (0.01, 3000, 2000, 2000)  # 200,000 cents to win: points 100 cents apart
    assert estimate_cost.spins_a_play(*money) == pytest.approx(estimate_cost.spins_a_play(*money, grid=8000),
                                                                rel=0.01)


@pytest.mark.parametrize("money", [(1, 300, 0, 200), (1, 300, 30, 0.5)], ids=["no goal", "no stake allowed"])
def test_a_play_that_never_spins_costs_nothing(money):
    assert estimate_cost.spins_a_play(*money) == native_spins_a_play(*money, 10) == 0


def test_a_bounded_estimate_is_told_and_one_beyond_its_bound_refused():
    cost = estimate_cost.estimate_cost(**BEYOND_REASON)
    assert not cost.within_reason and cost.spins > 1e11
    assert cost.refusal().startswith("the estimate for base unit 1, balance 1000000000, goal 1000000000, loss limit "
                                     "1000000000 plays 10000 simulated plays of about ")
    assert cost.refusal().endswith(f"more than the {estimate_cost.MOST_SPINS:,} an estimate may take: not made")
    assert estimate_cost.estimate_cost(1, 300, 30, 200).within_reason


def never_estimated(*arguments):
    raise AssertionError("an estimate beyond its bound was started")


def test_the_backtest_refuses_an_estimate_beyond_its_bound_before_play_and_marks_it_not_made(tmp_path, capsys,
                                                                                             monkeypatch):
    monkeypatch.setattr(Quorvane, "Quorvane_Percentage", never_estimated)
    money = [f"--{name.replace('_', '-')}={value}" for name, value in BEYOND_REASON.items()]
    assert command.main([*money, "--sessions", "5", "--workers", "1", "--output", str(tmp_path / "out")]) == 0
    printed = capsys.readouterr()
    assert printed.err.startswith("backtest: the estimate for base unit 1, balance 1000000000, goal 1000000000, ")
    assert "not made\n" in printed.err.splitlines(keepends=True)[0]
    summary = json.loads((tmp_path / "out" / "run-001" / "summary.json").read_text())
    assert [combination["estimate"] for combination in summary["combinations"]] == [None]
    assert summary["run"]["interrupted_by"] is None


def test_a_long_estimate_shows_its_plays_and_gives_the_same_result(monkeypatch, capsys):
    monkeypatch.setattr(Quorvane, "Spinwright", sim.Table(folder=None, seed=1).spinwright)
    settings = command.Settings(base_unit=1, balance=300, goal=30, loss_limit=200)
    plain = backtest_estimate.estimate(settings, 5)
    monkeypatch.setattr(estimate_cost, "PROGRESS_FROM", 0)  # every estimate is long
    followed = backtest_estimate.estimate(settings, 5)
    assert followed == plain
    errors = capsys.readouterr().err.splitlines()
    assert errors[0].startswith("   the estimate for base unit 1, balance 300, goal 30, loss limit 200 plays 10000 "
                                "simulated plays of about ")
    assert errors[-1].startswith("   10000 of 10000 plays (100%)")
    assert Quorvane.Quorvane_Simulator is not None and "counted" not in Quorvane.Quorvane_Simulator.__name__


def test_the_demo_refuses_the_estimate_and_the_search_beyond_their_bound(tmp_path, monkeypatch, capsys):
    table = sim.Table("Kelmora Live", "Auto Roulette", "USD", folder=tmp_path, seed=1)
    for name, value in table.bindings().items():
        monkeypatch.setattr(Quorvane, name, value)
    monkeypatch.setattr(Quorvane, "Quorvane_Percentage", never_estimated)
    monkeypatch.setattr(Quorvane, "Quorvane_Optimal_Base_Unit", never_estimated)
    options = demo.parse_options([*(f"--{name.replace('_', '-')}={value}" for name, value in BEYOND_REASON.items()),
                                  "--output", str(tmp_path)])
    assert demo.estimate_goal(Quorvane, options) == demo.NOT_MADE
    assert demo.search_base_unit(Quorvane, table, options) == demo.NOT_MADE
    printed = capsys.readouterr().out.splitlines()
    assert printed[0].startswith("   the estimate for base unit 1, balance 1000000000, ") and \
        printed[0].endswith("not made")
    assert printed[1].startswith("   the search of 8 chip(s) as base unit, balance 1000000000, ") and \
        printed[1].endswith("not made")
