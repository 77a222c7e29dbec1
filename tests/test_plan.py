"""The player's own plan: the bankroll they bring and the hours they mean to play, read off the sessions
played. Worked by hand on a few sessions (cut by time, run out at a session's deepest point, too few),
then on the command's own files and in report.html, whose script must find the very same figures."""

import csv
import json
import math
import os
import random
import subprocess
import sys
from array import array
from decimal import Decimal
from fractions import Fraction

import pytest
from browser_support import headless_chromium
from conftest import SIMULATED_HOST, load_backtest

load_backtest()
from backtest import command  # noqa: E402
from backtest.figures.plan import PlanSessions, PlayerPlan, cut, default_plan, plan_figures  # noqa: E402
from backtest.outputs.plan_page import series  # noqa: E402
from backtest.outputs.plan_report import plan_lines, too_few_text  # noqa: E402
from session import sample_statistics as stats  # noqa: E402

ENVIRONMENT = {**os.environ, "PYTHONPATH": str(SIMULATED_HOST), "MPLBACKEND": "Agg"}

MINUTE = 60 * 100  # in hundredths of a second


def sessions(nets, lowest, minutes) -> PlanSessions:
    """Sessions in whole units: nets and lowest balances in whole money (to cents), times in minutes."""
    return PlanSessions(array("q", [round(net * 100) for net in nets]), array("q", [round(low * 100) for low in lowest]),
                        array("q", [round(minute * MINUTE) for minute in minutes]))


# --- the binomial chances, by plain arithmetic ---------------------------------------------------------

@pytest.mark.parametrize("trials", [0, 1, 2, 5, 19, 20, 21, 60, 137, 400])
@pytest.mark.parametrize("percent", [5, 50, 95])
def test_the_binomial_chances_agree_with_the_exact_ones(trials, percent):
    chance = Fraction(percent, 100)
    at_most = stats._binomial_cdf(trials, percent / 100)
    exact = Fraction(0)
    for k in range(trials + 1):
        exact += math.comb(trials, k) * chance ** k * (1 - chance) ** (trials - k)
        assert at_most(k) == pytest.approx(float(exact), abs=1e-12)
    assert (at_most(-1), at_most(trials)) == (0.0, 1.0)


def test_the_binomial_chances_of_many_trials_neither_underflow_nor_lose_the_tails():
    at_most = stats._binomial_cdf(100_000, 0.05)  # 5000 expected, a standard deviation of 68.9
    assert at_most(5000 - 135) == pytest.approx(0.025, abs=2e-3) and at_most(4000) == 0.0 and at_most(6000) == 1.0
    assert all(at_most(k) <= at_most(k + 1) for k in range(4500, 5500))


# --- plans worked by hand ------------------------------------------------------------------------------

def test_plans_are_cut_by_time_a_session_begun_played_to_its_end():
    # One hour: 30 + 30 minutes; 60; 15 + 15 + 15 + 30 (the fourth begun at 45 minutes); then 20 minutes left
    # over, an unfinished plan, left out.
    times = [round(minutes * MINUTE) for minutes in (30, 30, 60, 15, 15, 15, 30, 20)]
    assert cut(times, 1.0) == [(0, 2), (2, 3), (3, 7)]
    # Shorter than any session: every session is a plan.
    assert cut(times, 0.1) == [(index, index + 1) for index in range(8)]
    assert cut(times, 100.0) == []


@pytest.mark.parametrize("bankroll, net, runs_out", [
    (100, -96, False),  # won 30 after falling 84 below the start, then lost 126: the plan ends at -96
    (90, -90, True),  # the second session's deepest point (30 - 126) passes -90: the whole 90 is lost
    (50, -50, True),  # smaller than the first session's deepest point: out in a session that ends ahead
    (84, -84, True),  # exactly the deepest point: nothing left
])
def test_a_plan_runs_out_at_a_sessions_deepest_point_not_only_at_its_end(bankroll, net, runs_out):
    found = plan_figures(sessions([30, -126], [-84, -126], [40, 40]), PlayerPlan(bankroll, 1.0))
    assert (found.plans, found.net.value, found.runs_out.value, found.ahead.value) == (1, net, runs_out, 0)


def twenty_plans():
    """Forty sessions of 30 minutes, an hour a plan: twenty plans of two sessions, with nets 2 × 30 (ahead),
    30 - 100 (deepest -70), and so on."""
    nets, lowest = [], []
    for plan in range(20):
        first, second = (30, 30) if plan % 4 == 0 else (30, -100) if plan % 4 == 1 else (-50, 20) if plan % 4 == 2 \
            else (-200, 30)
        nets += [first, second]
        lowest += [min(0, first) - 10, min(0, second) - 10]
    return sessions(nets, lowest, [30] * 40)


@pytest.mark.parametrize("bankroll, expected_nets, out", [
    # Enough money for everything: 60, -70, -30, -170, five times each.
    (1000, [60, -70, -30, -170], 0),
    # 150: the fourth kind falls to -210 in its first session: out, -150.
    (150, [60, -70, -30, -150], 5),
    # 60: the second falls to 30 - 110 = -80, the third to -60, the fourth to -210: each loses the whole 60.
    (60, [60, -60, -60, -60], 15),
])
def test_the_figures_of_twenty_plans(bankroll, expected_nets, out):
    found = plan_figures(twenty_plans(), PlayerPlan(bankroll, 1.0))
    plans = expected_nets * 5
    assert (found.plans, found.finished, found.too_few, found.sessions_needed) == (20, 40, False, None)
    assert (found.held.mean, found.held.median, found.held.p5, found.held.p95) == (2, 2, 2, 2)
    assert found.net.value == pytest.approx(sum(plans) / 20)
    normal = stats.mean(plans)
    assert (found.net.low, found.net.high) == pytest.approx((normal.low, normal.high), rel=1e-12)
    for figure, percent in ((found.median, 50), (found.p5, 5), (found.p95, 95)):
        expected = stats.quantile_interval(plans, percent)
        assert (figure.value, figure.low, figure.high) == pytest.approx((expected.value, expected.low, expected.high),
                                                                       nan_ok=True)
    assert found.ahead == stats.wilson(5, 20) and found.runs_out == stats.wilson(out, 20)


def test_plans_too_few_for_percentiles_are_said_so_with_the_sessions_that_would_do():
    # An hour a plan of 30-minute sessions: 7 sessions make 3 plans of 2 (and one left over), too few.
    found = plan_figures(sessions([10] * 7, [0] * 7, [30] * 7), PlayerPlan(300, 1.0))
    assert (found.plans, found.too_few, found.sessions_needed) == (3, True, 40)
    assert found.median is None and found.p5 is None and found.p95 is None and found.held.median is None
    assert (found.net.value, found.ahead.value, found.held.mean) == (20, 1, 2)
    assert too_few_text(found) == ("7 finished sessions make 3 plan(s) of 1 hour(s), too few for a 5th and 95th "
                                   "percentile; about 40 sessions would give 20 plans")
    assert "about 40 sessions would give 20 plans" in plan_lines(found)[-1]


@pytest.mark.parametrize("minutes, hours, needed, said", [
    # Five sessions of 45 minutes do not last 10 hours: 20 plans of 10 hours take 20 × 600 / 45 sessions at least.
    ([45] * 5, 10.0, 267, "5 finished sessions do not last 10 hour(s) in all: not one plan; about 267 sessions"),
    ([0] * 5, 1.0, None, "these sessions take no time at the table, so no plan of hours can be cut from them"),
    ([], 1.0, None, "no session finished: there is no plan to read"),
])
def test_no_plan_at_all(minutes, hours, needed, said):
    found = plan_figures(sessions([5] * len(minutes), [0] * len(minutes), minutes), PlayerPlan(300, hours))
    assert (found.plans, found.sessions_needed) == (0, needed)
    assert math.isnan(found.net.value) and math.isnan(found.held.mean)
    assert said in too_few_text(found) and len(plan_lines(found)) == 1


def test_the_default_plan_lets_every_setting_begin_a_session():
    assert default_plan([300, 1000, 50]) == PlayerPlan(1000, 10.0)
    assert PlayerPlan(250.07, 1.0).bankroll_cents == 25007


@pytest.mark.parametrize("typed, plan", [
    ([], PlayerPlan(300, 10.0)),
    (["--balance", "300", "1000", "--hours", "2.5"], PlayerPlan(1000, 2.5)),  # every setting can begin a session
    (["--bankroll", "250.50", "--hours", ".5"], PlayerPlan(250.5, 0.5)),
])
def test_the_plan_on_the_command_line(typed, plan):
    assert command.parse(typed).plan == plan


@pytest.mark.parametrize("typed, message", [
    (["--hours", "0"], "argument --hours: '0' is not a number of hours above 0 and at most 8760"),
    (["--hours", "8761"], "argument --hours: '8761' is not a number of hours above 0"),
    (["--hours", "ten"], "argument --hours: 'ten' is not a number of hours"),
    (["--bankroll", "0"], "argument --bankroll: '0' is not a positive amount"),
    (["--bankroll", "12.345"], "argument --bankroll: '12.345' is not a whole number of cents"),
])
def test_a_plan_that_cannot_be_is_a_one_line_error(capsys, typed, message):
    with pytest.raises(SystemExit) as exit:
        command.parse(typed)
    error = capsys.readouterr().err
    assert exit.value.code == 2 and message in error and error.count("\n") == 2  # the line, then --help


# --- the command's plan, and report.html's script ------------------------------------------------------

@pytest.fixture(scope="module")
def planned(tmp_path_factory):
    """A small run with a plan of its own: base unit 1 (sessions of some half an hour) makes enough plans of
    two hours, base unit 10 (a few minutes a session, so thirty to a plan) too few."""
    work = tmp_path_factory.mktemp("plan")
    done = subprocess.run([sys.executable, "-m", "backtest", "--output", str(work / "out"), "--sessions", "150",
                           "--workers", "2", "--base-unit", "1", "10", "--bankroll", "250.5", "--hours", "2"],
                          cwd=work, env=ENVIRONMENT, capture_output=True, text=True, timeout=600, check=False)
    assert done.returncode == 0, done.stderr
    folder = work / "out" / "run-001"
    return folder, json.loads((folder / "summary.json").read_text())


@pytest.fixture(scope="module")
def browser():
    """One headless chromium for the page's tests, keeping its console and its network events."""
    with headless_chromium(logs=("browser", "performance")) as driven:
        yield driven


def sessions_from_csv(folder, combination) -> PlanSessions:
    """A combination's finished sessions as sessions.csv gives them (its money to the cent and its times to
    the tenth of a second: the table's rhythm keeps them whole halves of a second)."""
    with (folder / "sessions.csv").open() as file:
        rows = sorted((row for row in csv.DictReader(file)
                       if row["combination"] == str(combination) and row["outcome"] != "unfinished"),
                      key=lambda row: int(row["session"]))
    whole = lambda text: int(Decimal(text) * 100)  # noqa: E731
    return PlanSessions(array("q", [whole(row["table_net"]) for row in rows]),
                        array("q", [whole(row["lowest_net"]) for row in rows]),
                        array("q", [whole(row["table_seconds"]) for row in rows]))


def expected(figures) -> dict:
    """A setting's figures as the page's data attributes hold them: (value, low, high, mean)."""
    def interval(found):
        return (None, None, None, None) if found is None else (found.value, found.low, found.high, None)

    held = figures.held
    return {"plans": (figures.plans, None, None, None), "held": (held.median, held.p5, held.p95, held.mean),
            "net": interval(figures.net), "median": interval(figures.median), "p5": interval(figures.p5),
            "p95": interval(figures.p95), "ahead": interval(figures.ahead), "runs-out": interval(figures.runs_out),
            "sessions-needed": (figures.sessions_needed, None, None, None)}


def from_json(plan: dict) -> dict:
    """A row's plan in summary.json, in the same form (a missing bound is null there)."""
    def interval(found, name):
        return (None, None, None, None) if found is None else (found[name], found["low"], found["high"], None)

    held = plan["sessions_a_plan"]
    return {"plans": (plan["plans"], None, None, None), "held": (held["median"], held["p5"], held["p95"], held["mean"]),
            "net": interval(plan["net"], "mean"), "median": interval(plan["median"], "value"),
            "p5": interval(plan["p5"], "value"), "p95": interval(plan["p95"], "value"),
            "ahead": interval(plan["ahead"], "share"), "runs-out": interval(plan["runs_out"], "share"),
            "sessions-needed": (plan["sessions_needed"], None, None, None)}


READ_FIGURES = """
const read = place => Object.fromEntries([...place.querySelectorAll("[data-figure]")].map(
    cell => [cell.dataset.figure, [cell.dataset.value, cell.dataset.low, cell.dataset.high, cell.dataset.mean]]));
return {selected: read(document.getElementById("plan-selected")),
        rows: [...document.querySelectorAll("#plan-table tbody tr")].map(read),
        problem: document.getElementById("plan-problem").hidden ? "" : document.getElementById("plan-problem").textContent};
"""


def shown(texts) -> tuple:
    """Data attributes as numbers: '' (a figure withheld) and a missing one as None, 'NaN' as nan."""
    return tuple(None if text in (None, "") else float(text) for text in texts)


def same(found: dict, wanted: dict, as_json: bool = False) -> bool:
    """Exactly equal, figure by figure: nan as nan, or as null where summary.json writes it (`as_json`)."""
    def one(a, b):
        if as_json:
            a, b = (None if isinstance(x, float) and math.isnan(x) else x for x in (a, b))
        elif isinstance(b, float) and math.isnan(b):
            return isinstance(a, float) and math.isnan(a)
        return a == b

    return found.keys() == wanted.keys() and all(
        all(one(a, b) for a, b in zip(found[name], wanted[name], strict=True)) for name in wanted)


def test_the_command_lines_plan_is_in_summary_json_with_its_rule(planned):
    folder, summary = planned
    assert {key: summary["run"]["plan"][key] for key in ("bankroll", "hours", "unit")} == {
        "bankroll": 250.5, "hours": 2.0, "unit": "USD"}
    assert "deepest point" in summary["run"]["plan"]["rule"]
    by_rank = summary["combinations"]
    for row in by_rank:
        figures = plan_figures(sessions_from_csv(folder, row["combination"]), PlayerPlan(250.5, 2.0))
        assert same(from_json(row["plan"]), expected(figures), as_json=True), row["label"]
    few = {row["label"]: row["plan"]["too_few"] for row in by_rank}
    assert few == {"base unit 1": False, "base unit 10": True}
    assert next(row for row in by_rank if row["plan"]["too_few"])["plan"]["too_few_reason"].endswith(
        "sessions would give 20 plans")


# Typed into the page: (bankroll, hours, the setting selected).
TYPED_PLANS = [
    ("250.5", "2", 0),  # the command line's
    ("40", "3", 0),  # below a session's deepest point: many plans run out
    ("15.25", "0.05", 1),  # three minutes, shorter than any session: every session a plan
    ("1000", "60", 0),  # too long for 150 sessions of half an hour: a plan or two, too few
    ("300", "100", 1),  # longer than all the sessions: not one plan
    ("100000", ".5", 1),  # never runs out
]


def test_the_pages_plan_equals_the_python_plan_for_every_plan_typed(planned, browser):
    from selenium.webdriver.support.ui import Select

    folder, summary = planned
    page = folder / "report.html"
    combinations = [row["combination"] for row in summary["combinations"]]
    played = [sessions_from_csv(folder, number) for number in combinations]
    browser.get(page.as_uri())
    found = browser.execute_script(READ_FIGURES)
    for index, row in enumerate(summary["combinations"]):  # as it opens: the command line's plan
        assert same({name: shown(texts) for name, texts in found["rows"][index].items()}, from_json(row["plan"]),
                    as_json=True)
    bankroll, hours = (browser.find_element("id", name) for name in ("plan-bankroll", "plan-hours"))
    setting = Select(browser.find_element("id", "plan-setting"))
    for typed_bankroll, typed_hours, selected in TYPED_PLANS:
        for field, text in ((bankroll, typed_bankroll), (hours, typed_hours)):
            field.clear()
            field.send_keys(text)
        setting.select_by_index(selected)
        found = browser.execute_script(READ_FIGURES)
        plan = PlayerPlan(float(Decimal(typed_bankroll)), float(typed_hours))
        wanted = [expected(plan_figures(sessions, plan)) for sessions in played]
        assert found["problem"] == ""
        assert same({name: shown(texts) for name, texts in found["selected"].items()}, wanted[selected])
        for index, row in enumerate(found["rows"]):
            assert same({name: shown(texts) for name, texts in row.items()}, wanted[index]), (
                typed_bankroll, typed_hours, index)
    bankroll.clear()
    bankroll.send_keys("12.345")
    found = browser.execute_script(READ_FIGURES)
    assert "the bankroll is an amount to the cent" in found["problem"]
    assert all(texts == [None, None, None, None] for texts in found["selected"].values())
    requested = {json.loads(entry["message"])["message"]["params"]["request"]["url"]
                 for entry in browser.get_log("performance")
                 if json.loads(entry["message"])["message"]["method"] == "Network.requestWillBeSent"}
    assert {url for url in requested if not url.startswith("data:")} == {page.as_uri()}
    assert [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"] == []


PLAN_IN_THE_PAGE = """
const [nets, lowest, times, bankroll, hours] = arguments;
const found = quorvanePlan.planFigures({nets, lowest, times}, bankroll, hours);
const text = value => value === null ? "" : String(value);
const interval = found => found === null ? ["", "", "", null] : [...found.map(text), null];
return {"plans": [text(found.plans), null, null, null],
        "held": [text(found.held.median), text(found.held.p5), text(found.held.p95), text(found.held.mean)],
        "net": interval(found.net), "median": interval(found.median), "p5": interval(found.p5),
        "p95": interval(found.p95), "ahead": interval(found.ahead), "runs-out": interval(found.runsOut),
        "sessions-needed": [text(found.sessionsNeeded), null, null, null]};
"""
CHANCES_IN_THE_PAGE = """
const [trials, chance] = arguments;
const atMost = quorvanePlan.binomialCdf(trials, chance);
return Array.from({length: trials + 3}, (_, k) => String(atMost(k - 1)));
"""


@pytest.mark.parametrize("values", [
    [],
    [0, 0, 0],
    [3000, -12600, 3100, 0, -20000],  # whole money: a unit of 100 cents
    [1, -1, 63, -64, 64, -65, 8191, -8192, 2 ** 31, -2 ** 31 - 1, 10 ** 13, -10 ** 13],  # every length of varint
    [56050, 59550, 24550],  # the table's rhythm: whole half seconds
])
def test_the_embedded_series_read_back_as_they_were(planned, browser, values):
    folder, _ = planned
    browser.get((folder / "report.html").as_uri())
    assert browser.execute_script("return quorvanePlan.decoded(arguments[0])", series(values)) == values


def random_sessions(generator: random.Random, count: int) -> PlanSessions:
    """Sessions shaped as a progression's: many small wins after a dip, a few deep losses, times in whole
    spins of the table's rhythm."""
    nets, lowest, times = array("q"), array("q"), array("q")
    for _ in range(count):
        net = generator.choice([3000, 3000, 3000, 3100, 4200, -12600, -20000, 0])
        nets.append(net)
        lowest.append(min(0, net) - generator.choice([0, 0, 100, 3400, 8400]))
        times.append(3500 * generator.randint(1, 60) + 50)
    return PlanSessions(nets, lowest, times)


def test_the_pages_arithmetic_finds_the_same_bits_as_pythons(planned, browser):
    folder, _ = planned
    generator = random.Random(28)
    browser.get((folder / "report.html").as_uri())
    for trials, percent in ((1, 5), (20, 95), (999, 50), (5000, 5), (5000, 95)):
        at_most = stats._binomial_cdf(trials, percent / 100)
        assert [float(text) for text in browser.execute_script(CHANCES_IN_THE_PAGE, trials, percent / 100)] == [
            at_most(k) for k in range(-1, trials + 2)]
    for _ in range(12):
        played = random_sessions(generator, generator.randint(50, 3000))
        bankroll, hours = generator.randint(1000, 300000), generator.choice([0.01, 0.2, 1, 3.5, 12, 40])
        found = browser.execute_script(PLAN_IN_THE_PAGE, list(played.nets), list(played.lowest),
                                       list(played.times), bankroll, hours)
        wanted = expected(plan_figures(played, PlayerPlan(bankroll / 100, hours)))
        assert same({name: shown(texts) for name, texts in found.items()}, wanted), (bankroll, hours)
