"""The backtest's report: what it costs a player (a session, an hour), the combinations compared on the
tables they shared, repeated play, duplicates merged, the table's ledger against the run's count, the
exports and report.html in a real browser.

Most figures are checked on a few sessions worked by hand (records made for the purpose); the
command itself runs once, and its files are read as a user and a browser would read them.
"""

import argparse
import base64
import csv
import dataclasses
import hashlib
import html
import json
import math
import os
import re
import subprocess
import sys
from decimal import Decimal

import pytest

import Quorvane
from browser_support import headless_chromium
from conftest import SIMULATED_HOST, load_backtest, load_simulated_table

sim = load_simulated_table()
load_backtest()
import demo  # noqa: E402
from backtest.figures.analysis import Run, analyse  # noqa: E402
from backtest.figures.comparison import RANKED_BY, compare  # noqa: E402
from backtest.figures.estimate import Estimate, estimate_checks, verdict  # noqa: E402
from backtest.figures.ledger_account import explained_by_refusals  # noqa: E402
from backtest.figures.repeated_play import repeated_play  # noqa: E402
from backtest.figures.summary import summarise  # noqa: E402
from backtest.outputs.exports import summary_json  # noqa: E402
from backtest.outputs.html_report import report_html  # noqa: E402
from backtest.outputs.report import (combination_lines, comparison_notes, comparison_table, describe,  # noqa: E402
                                     interval_text, loses_or_gains, money, outcome_percents, percent, row_title,
                                     text_report)
from backtest.outputs.report_charts import planned_charts  # noqa: E402
from backtest.play import runner  # noqa: E402
from backtest.play.session import AGREES, UNFINISHED, SessionRecord, play_session  # noqa: E402
from backtest.play.settings import Settings  # noqa: E402
from session import sample_statistics as stats  # noqa: E402
from session.stop import Stop  # noqa: E402

ENVIRONMENT = {**os.environ, "PYTHONPATH": str(SIMULATED_HOST), "MPLBACKEND": "Agg"}


@pytest.fixture(autouse=True)
def host_modules_restored(monkeypatch):
    """Each session binds its own table into the plug-in; the other tests find their bindings again."""
    for name in ("Spinwright", "Live_Graph", "time"):
        monkeypatch.setattr(Quorvane, name, getattr(Quorvane, name))


def record(combination: int, session: int, net: float, seconds: float = 1800.0, outcome: str | None = None,
           staked: float = 100.0) -> SessionRecord:
    """A finished session's record with the figures a test chooses; the table and the run agree."""
    outcome = outcome or ("Won" if net > 0 else "Lost")
    stopped = {"Won": Stop.GOAL, "Table Limit": Stop.TABLE_LIMIT}.get(outcome, Stop.LOSS_LIMIT)
    return SessionRecord(
        combination=combination, session=session, seed=session, first_result=None, outcome=outcome,
        run_outcome=outcome, stopped_by=None if outcome == "unfinished" else stopped, net=net, spins=50, bets=50,
        staked_even=staked,
        staked_dozen=0.0, largest_stake=10.0, deepest_drawdown=max(0.0, -net), table_seconds=seconds,
        ledger=AGREES, ledger_apart=0.0, lowest_net=min(0.0, net), refused_dozen_chips=0,
        refused_even_chips=0, refused_staked=0.0, refused_returned=0.0, odd_cent_bets=0)


def compared(records, replayed=False, rank_by="session", settings=None):
    numbers = sorted({one.combination for one in records})
    settings = settings or {number: Settings(base_unit=number + 1) for number in numbers}
    summaries = [summarise(number, settings[number], [one for one in records if one.combination == number])
                 for number in numbers]
    return summaries, compare(summaries, records, rank_by, replayed)


# --- the statistics, on samples worked by hand ---------------------------------------------------------

@pytest.mark.parametrize("successes, trials", [(0, 1), (0, 7), (0, 40), (0, 3000), (1, 1), (7, 7), (3000, 3000)])
def test_a_share_of_none_or_of_all_has_its_bound_exactly_there(successes, trials):
    share = stats.wilson(successes, trials)
    assert share.low == 0.0 if successes == 0 else share.high == 1.0  # not 2.7e-20 away from it


def test_net_an_hour_is_a_ratio_of_totals_with_its_delta_method_interval():
    # -30 over 3 hours: -10 an hour; residuals -5, 30, -25 over a mean of one hour.
    found = stats.ratio([-10, 20, -40], [0.5, 1, 1.5])
    error = math.sqrt((25 + 900 + 625) / (3 * 2)) / 1
    assert found.value == -10
    assert (found.low, found.high) == pytest.approx((-10 - 1.959964 * error, -10 + 1.959964 * error))


@pytest.mark.parametrize("p_values, adjusted", [
    ([0.01, 0.04, 0.03, 0.005], [0.03, 0.06, 0.06, 0.02]),  # 4 × 0.005, 3 × 0.01, then never below the last
    ([0.2, math.nan, 0.01], [0.2, math.nan, 0.02]),  # a missing p-value is no comparison
    ([0.6, 0.9], [1.0, 1.0]),
])
def test_holms_adjustment(p_values, adjusted):
    assert stats.holm(p_values) == pytest.approx(adjusted, nan_ok=True)


@pytest.mark.parametrize("values, percent, low, high", [
    (range(1, 21), 50, 6, 15),  # the textbook interval of a median of 20: the 6th to the 15th value
    (range(1, 101), 50, 40, 61),
    (range(1, 21), 95, 17, math.nan),  # 20 values cannot bound a 95th percentile from above
    (range(1, 21), 5, math.nan, 4),
])
def test_a_percentile_has_a_distribution_free_interval(values, percent, low, high):
    found = stats.quantile_interval(list(values), percent)
    assert found.value == stats.percentile(list(values), percent)
    assert (found.low, found.high) == pytest.approx((low, high), nan_ok=True)



@pytest.mark.parametrize("values, percent, said", [
    (range(1, 101), 50, "50.50 (95% 40.00 to 61.00)"),
    (range(1, 21), 95, "19.05 (95% 17.00 or more: too few to close the interval)"),
    (range(1, 21), 5, "1.95 (95% at most 4.00: too few to close the interval)"),
    ([7], 50, "7.00 (no interval)"),
])
def test_a_bound_the_sample_cannot_give_is_said_to_be_missing(values, percent, said):
    # The bankroll a player needs is the 95th percentile of a few blocks: its upper bound, the
    # uncomfortable one, is often beyond what the sessions can tell, and must not read as a blank.
    assert interval_text(stats.quantile_interval(list(values), percent)) == said

# --- repeated play -------------------------------------------------------------------------------------

@pytest.mark.parametrize("nets, lowest, lengths, fewest, expected", [
    # Won 10 (dipping 5), lost 30, ten times: half the sessions end ahead; 95% of them fell at most 30.
    ([10, -30] * 10, [-5, -30] * 10, (1,), 20,
     {"blocks": 20, "median": -10, "ahead": 0.5, "bankroll": 30, "expectation": -10}),
    # Three sessions in a row: the cumulative net ends at -15, but fell to -30 inside the second session
    # (10 won, then 40 below its start).
    ([10, -30, 5], [-5, -40, -2], (3,), 1, {"blocks": 1, "median": -15, "ahead": 0, "bankroll": 30,
                                              "expectation": -15}),
    # Two blocks of two: +20, never below the start, and -10, 25 below it inside its second session (-20 - 5):
    # the 95th percentile of the falls 0 and 25 is 23.75.
    ([15, 5, -20, 10], [0, -1, -20, -5], (2,), 1, {"blocks": 2, "median": 5, "ahead": 0.5, "bankroll": 23.75,
                                                     "expectation": 5}),
])
def test_repeated_play_reads_consecutive_blocks_of_the_sessions_played(nets, lowest, lengths, fewest, expected):
    mean = stats.mean(nets)
    seconds = stats.mean([1800.0, 2700.0])  # half an hour and three quarters: 37.5 minutes on average
    found = repeated_play(nets, lowest, mean, wheel=-1.0, seconds=seconds, lengths=lengths, fewest=fewest)
    (block,) = found.blocks
    assert found.left_out == []
    assert block.seconds.value == 2250.0 * block.sessions
    assert (block.seconds.low, block.seconds.high) == pytest.approx((seconds.low * block.sessions,
                                                                     seconds.high * block.sessions))
    assert (block.blocks, block.median.value, block.ahead.value, block.bankroll.value) == pytest.approx(
        (expected["blocks"], expected["median"], expected["ahead"], expected["bankroll"]))
    assert block.expectation.value == pytest.approx(expected["expectation"])
    assert block.wheel == -block.sessions
    assert found.curve is None if block.sessions == 1 else (found.curve.sessions, found.curve.median[0]) == (
        block.sessions, 0)


def test_block_lengths_the_sessions_are_too_few_for_are_left_out_and_said():
    found = repeated_play([1.0, -1.0] * 150, [0.0] * 300, stats.mean([1.0, -1.0]), 0.0, stats.mean([60.0]))
    assert [block.sessions for block in found.blocks] == [1, 10] and found.left_out == [30, 100]
    assert found.curve.sessions == 10 and len(found.curve.p95) == 11


# --- the comparison ------------------------------------------------------------------------------------

PAIRED_NETS = ([10, -20, 30, -40, 5], [8, -25, 28, -41, 0])  # differences -2, -5, -2, -1, -5


@pytest.mark.parametrize("replayed, apart", [
    (False, True),  # the same tables: the differences vary little, the mean difference of -3 is told apart
    (True, False),  # a recording: the difference of two widely spread means is not
])
def test_combinations_are_compared_session_by_session_on_the_tables_they_shared(replayed, apart):
    records = [record(number, session, net) for number, nets in enumerate(PAIRED_NETS)
               for session, net in enumerate(nets)]
    _, found = compared(records, replayed=replayed)
    assert [row.combination for row in found.rows] == [0, 1]
    difference = found.per_session[1]
    assert difference.value.value == pytest.approx(-3)
    if not replayed:  # deviations 1, -2, 1, 2, -2: a standard deviation of sqrt(14 / 4)
        error = math.sqrt(14 / 4) / math.sqrt(5)
        assert (difference.value.low, difference.value.high) == pytest.approx((-3 - 1.959964 * error,
                                                                               -3 + 1.959964 * error))
    assert difference.told_apart is apart and found.paired is not replayed


def ranking_records():
    """Row A loses 5 a session in 4 minutes (75 an hour); row B loses 10 a session in 100 minutes (6 an hour)
    and wins one session of four."""
    return ([record(0, session, net, seconds=240) for session, net in enumerate([-5, -4, -6, -5])]
            + [record(1, session, net, seconds=6000, outcome="Won" if net > 0 else "Lost")
               for session, net in enumerate([-20, -9, 2, -13])])


@pytest.mark.parametrize("rank_by, first", [("session", 0), ("hour", 1), ("won", 1)])
def test_the_ranking_follows_the_players_unit(rank_by, first):
    summaries, found = compared(ranking_records(), rank_by=rank_by)
    assert found.first.combination == first
    assert found.first_by == {"session": 0, "hour": 1, "won": 1}
    analysis = analyse(Run(4, 7, 1, None, None, 1.0, False, rank_by), summaries, ranking_records(), {})
    (sentence,) = [note for note in comparison_notes(analysis) if "but by net per hour" in note]
    by_hour, by_session = (1, 2) if first == 1 else (2, 1)
    assert (f"row {by_hour} loses 6.00 an hour and row {by_session} loses 75.00, since their sessions last 1:40:00 "
            "and 0:04:00") in sentence


def measured_apart(sessions):
    """Row A (combination 0) and row B, over `sessions` tables: A loses 1 a session in 4 minutes and wins every
    other session; B loses 3 a session in 100 minutes, never wins. By the session and by the share won A is far
    ahead; by the hour B is."""
    return ([record(0, session, -1.0 + (0.01 if session % 2 else -0.01), seconds=240,
                    outcome="Won" if session % 2 else "Lost") for session in range(sessions)]
            + [record(1, session, -3.0 + (0.01 if session % 3 else -0.02), seconds=6000, outcome="Lost")
               for session in range(sessions)])


@pytest.mark.parametrize("rank_by, heading, shown", [
    ("session", "vs #1 a session", "-2.00 ± 0.01"),
    ("hour", "vs #1 an hour", "-13.20 ± 0.05"),
    ("won", "vs #1 won", "-50.0% ± 15.7%"),
])
def test_the_column_the_verdicts_and_the_sentence_follow_the_ranking(rank_by, heading, shown):
    records = measured_apart(40)
    summaries, found = compared(records, rank_by=rank_by)
    analysis = analyse(Run(40, 7, 1, None, None, 1.0, False, rank_by), summaries, records, {})
    header, _, second = comparison_table(analysis)
    assert header.split("  ")[-2].strip() == heading
    assert second.rstrip().endswith(f"{shown}  yes")
    assert found.differences is found.by_measure[rank_by] and found.differences[second_row(found)].told_apart
    (sentence,) = [note for note in comparison_notes(analysis) if "told apart from row 1" in note]
    assert f'"apart" is judged in {RANKED_BY[rank_by]}, the measure the rows are ranked by' in sentence
    assert sentence.endswith("1 of 1 told apart from row 1.")
    document = json.loads(summary_json(analysis))["combinations"][1]["paired_difference"]
    assert document["ranked_by"] == {"session": "net_per_session", "hour": "net_per_hour", "won": "share_won"}[rank_by]


def second_row(found):
    return found.rows[1].combination


@pytest.mark.parametrize("value, said", [(-5.9, "loses 5.90"), (0.0, "loses 0.00"), (-0.0, "loses 0.00"),
                                         (205.52, "gains 205.52")])
def test_money_won_is_called_a_gain_and_money_lost_a_loss(value, said):
    assert loses_or_gains(value) == said


def test_an_interrupted_sweep_is_compared_over_the_sessions_every_combination_finished():
    records = ([record(0, session, -1.0 - session) for session in range(10)]
               + [record(1, session, -2.0) for session in (0, 1, 2, 3, 4, 7)])
    summaries, found = compared(records)
    assert found.restricted and found.compared_sessions == 6 and found.finished_range == (6, 10)
    by_number = {row.combination: row for row in found.rows}
    assert by_number[0].summary.sessions == 10 and by_number[0].compared.sessions == 6
    assert by_number[0].compared.net.mean.value == pytest.approx(-(1 + 2 + 3 + 4 + 5 + 8) / 6)
    analysis = analyse(Run(10, 7, 1, None, None, 1.0, True), summaries, records, {})
    assert "use only the 6 sessions every combination finished" in comparison_notes(analysis)[0]


def played_alike(records, change):
    """The records with a change made to those of combination 1."""
    return [change(one) if one.combination == 1 else one for one in records]


@pytest.mark.parametrize("change, merged", [
    (lambda one: one, True),
    (lambda one: None if one.session == 3 else one, True),  # one fewer session, every other one alike
    (lambda one: dataclasses.replace(one, net=one.net + 1) if one.session == 5 else one, False),
])
def test_combinations_that_played_every_session_alike_are_one_row_found_from_the_records(change, merged):
    # Without a wait, "Any Even Bet" plays the colour of the last hit, as "FTW Color" does.
    settings = {0: Settings(even_bet="Zephrant Any Even Bet"), 1: Settings(even_bet="Zephrant FTW Color"),
                2: Settings(even_bet="Zephrant Red")}
    records = [one for number, chosen in settings.items() for one in runner.play_seeded_batch(number, chosen, 7, 0, 12)]
    records = [one for one in played_alike(records, change) if one is not None]
    summaries, found = compared(records, settings=settings)
    groups = sorted(row.members for row in found.rows)
    assert groups == ([(0, 1), (2,)] if merged else [(0,), (1,), (2,)])
    if merged:
        analysis = analyse(Run(12, 7, 1, None, None, 1.0, False), summaries, records, {})
        row = next(row for row in found.rows if len(row.members) == 2)
        assert "Zephrant Any Even Bet = Zephrant FTW Color" in row_title(analysis, 1, row)


@pytest.mark.parametrize("setting, values", [
    ("chips", ((1, 5, 25), (0.5, 1, 5))),
    ("dozen_limit", (20, 2500)),
    ("even_money_limit", (50, 5000)),
])
def test_every_title_names_what_tells_its_combination_apart(setting, values):
    settings = {number: Settings(**{setting: value}) for number, value in enumerate(values)}
    records = [record(number, session, -1.0 * (number + session)) for number in settings for session in range(3)]
    summaries, _ = compared(records, settings=settings)
    analysis = analyse(Run(3, 7, 1, None, None, 1.0, False), summaries, records, {})
    titles = {row_title(analysis, rank, row) for rank, row in enumerate(analysis.comparison.rows, start=1)}
    assert len({title.split(". ", 1)[1] for title in titles}) == 2
    assert describe(settings[0]) != describe(settings[1])  # the "left out" lines name them too


# --- money from the table ------------------------------------------------------------------------------

def test_chips_the_table_refused_are_explained_in_amounts():
    # Base unit 10, a dozen limit of 20: three losses on red (10, 10, 20), a win at step 3 (30), then a dozen
    # bet of 60, 30 a dozen in chips of 25 and 5. The table refuses each 25 (it would pass the limit) and
    # takes 10; the run charges 60. Dozen 2 wins: the run adds 90 and counts the goal reached, the table pays
    # 3 × 5: the run stopped at its goal, but by the table's money the "won" session lost 5.
    settings = Settings(dozen_bet="Zephrant Plague", base_unit=10, goal=20, even_money_limit=100, dozen_limit=20)
    found, table = play_session(settings, results=[2, 4, 6, 1, 14])
    assert [(refusal.action, refusal.chip) for refusal in table.refused] == [("dozen 2", 25), ("dozen 3", 25)]
    assert (found.outcome, found.run_outcome, found.stopped_by) == ("Short of Goal", "Won", Stop.GOAL)
    assert (found.net, found.table_net, found.ledger, found.ledger_apart) == (20.0, -5.0, "disagrees", -25.0)
    assert (found.refused_dozen_chips, found.refused_staked, found.refused_returned) == (2, 50.0, 75.0)
    assert explained_by_refusals(found)
    assert table.ledger.balance(300) == Decimal(295)

    summary = summarise(0, settings, [found])
    assert summary.net.mean.value == -5.0  # the table's money, not the run's 20
    (ledger,) = [line for line in combination_lines(summary, None, False) if "table's ledger" in line]
    assert ("0 of 1 agree with the run's final balance; 1 disagree, every one by chips the table refused: it "
            "refused 2 chips on dozens worth 50.00 that would have passed its stake limit (its dozen limit is 20)"
            in ledger)
    assert "counted 75.00 paid back on those whose area won" in ledger
    assert "the table's balance ends 25.00 below the run's" in ledger
    assert ledger.endswith("So 1 session(s) end otherwise by the table's ledger than the run reported: 1 the run "
                           "reported Won are Short of Goal")


def test_nothing_is_judged_or_drawn_from_zero_finished_sessions():
    unfinished = dataclasses.replace(record(0, 0, -3.0), outcome=UNFINISHED, ledger="not checked")
    summary = summarise(0, Settings(), [unfinished])
    estimate = Estimate(stats.wilson(7656, 10000))
    assert verdict(estimate, summary, replayed=True).endswith("not compared: no session of the backtest finished")
    assert combination_lines(summary, None, True)[-1].endswith("none: no session finished, so there is no figure "
                                                                 "to give")
    analysis = analyse(Run(1, 7, 1, None, "spins.txt", 1.0, False), [summary], [unfinished], {0: estimate})
    assert planned_charts(analysis) == {1: []}
    assert "no session of the backtest finished" in "\n".join(text_report(analysis))
    document = json.loads(summary_json(analysis))
    assert document["combinations"][0]["net"]["mean"] is None


# --- the live chart --------------------------------------------------------------------------------------

@pytest.mark.parametrize("balance, goal, loss_limit", [(300, 30, 200), (100, 2.5, 20.25)])
def test_the_live_charts_legend_speaks_as_its_subtitle(balance, goal, loss_limit):
    options = argparse.Namespace(even_bet="Zephrant Red", dozen_bet="Zephrant FTW dozens", wait=0, base_unit=1,
                                 balance=balance, goal=goal, loss_limit=loss_limit, chips=(1, 5), seed=3)
    notes = demo.chart_notes(options)
    goal_label, loss_label = sim.chart.level_labels(notes.levels, balance)
    assert goal_label.split(":")[0] in notes.settings and loss_label.split(":")[0] in notes.settings
    assert goal_label.endswith(f"balance {balance + goal:.2f}")
    assert loss_label.endswith(f"balance {balance - loss_limit:.2f}")


# --- the command's files, and report.html in a browser -------------------------------------------------

@pytest.fixture(scope="module")
def sweep(tmp_path_factory):
    """A small sweep with two options that play alike, as a user runs it."""
    work = tmp_path_factory.mktemp("sweep")
    done = subprocess.run([sys.executable, "-m", "backtest", "--output", str(work / "out"), "--sessions", "30",
                           "--workers", "2", "--even-bet", "Zephrant Any Even Bet", "Zephrant FTW Color",
                           "Zephrant Red", "--base-unit", "1", "10"], cwd=work, env=ENVIRONMENT,
                          capture_output=True, text=True, timeout=600, check=False)
    assert done.returncode == 0, done.stderr
    return done.stdout, work / "out" / "run-001"


def test_the_sweep_reports_every_outcome_and_the_cost_a_session_and_an_hour(sweep):
    output, folder = sweep
    summary = json.loads((folder / "summary.json").read_text())
    rows = summary["combinations"]
    assert [len(row["stands_for"]) for row in rows].count(2) == 2 and len(rows) == 4  # six combinations
    for row in rows:
        assert set(row["outcomes"]) == {"Won", "Lost", "Table Limit", "Tied", "Short of Goal", "unfinished"}
        for figure, unit in (("net", "USD a session"), ("net_per_hour", "USD an hour")):
            assert row[figure]["unit"] == unit and row[figure]["low"] < row[figure]["high"]
        assert row["outcomes"]["Tied"]["low"] == 0.0  # exactly, no Tied session
        assert {"smallest", "largest"} <= row["deepest_drawdown"].keys() and "best" not in row["deepest_drawdown"]
        paired = row["paired_difference"]["net_per_session"]
        assert paired["low"] <= paired["value"] <= paired["high"]
        assert [block["sessions_in_a_row"] for block in row["repeated_play"]["blocks"]] == [1]
        assert row["repeated_play"]["left_out"][0] == {"sessions_in_a_row": 10, "sessions_needed": 200}
    assert rows[0]["paired_difference"]["net_per_session"]["value"] == 0
    header = next(line for line in output.splitlines() if line.lstrip().startswith("#  combination"))
    assert all(column in header for column in ("won", "lost", "limit", "tied", "unfin.", "net a session",
                                               "net an hour", "vs #1 a session"))
    assert output.count("   turnover ") == 1  # the first row's details; the others are in report.html
    assert f"The whole report: {folder / 'report.html'}" in output


def test_sessions_csv_and_combinations_csv_name_every_setting_of_every_row(sweep):
    _, folder = sweep
    with (folder / "sessions.csv").open() as file:
        sessions = list(csv.DictReader(file))
    with (folder / "combinations.csv").open() as file:
        combinations = {row["combination"]: row for row in csv.DictReader(file)}
    assert len(sessions) == 180 and set(combinations) == {str(number) for number in range(6)}
    for session in sessions:
        assert Decimal(session["table_net"]) - Decimal(session["net"]) == Decimal(session["ledger_apart"])
        settings = combinations[session["combination"]]
        assert settings["even_bet"].startswith("Zephrant ") and settings["base_unit"] in ("1", "10")
    alike = {row["same_as"] for row in combinations.values() if row["even_bet"] != "Zephrant Red"}
    assert len(alike) == 2  # each base unit's two follow options under one row


def test_report_html_renders_its_tables_and_charts_and_asks_nothing_of_the_network(sweep):
    _, folder = sweep
    page = folder / "report.html"
    text = page.read_text()
    assert "<link" not in text and "http://" not in text and "https://" not in text
    # Its scripts: the plan's sessions, a data block that never runs, and the plan's own script, which the
    # content security policy allows by its hash alone.
    assert re.findall(r"<script[^>]*>", text) == ['<script type="application/json" id="plan-data">', "<script>"]
    script = text.split("<script>", 1)[1].split("</script>", 1)[0]
    digest = base64.b64encode(hashlib.sha256(script.encode()).digest()).decode()
    (policy,) = re.findall(r'http-equiv="Content-Security-Policy" content="([^"]*)"', text)
    assert html.unescape(policy).split("; ")[-1] == f"script-src 'sha256-{digest}'"
    with headless_chromium(logs=("browser", "performance")) as browser:
        browser.get(page.as_uri())
        tables = {table.get_attribute("id"): len(table.find_elements("css selector", "tbody tr"))
                  for table in browser.find_elements("css selector", "table[id]")}
        assert tables == {"comparison-table": 4, "paired-table": 4, "wheel-table": 4, "repeated-table": 4,
                          "plan-table": 4}
        assert len(browser.find_elements("css selector", "section.combination table.details")) == 4
        images = browser.find_elements("tag name", "img")
        assert len(images) == 4 * 2 + 1  # 30 sessions: too few for a chart of repeated play
        for image in images:
            assert image.get_attribute("src").startswith("data:image/png;base64,")
            assert browser.execute_script("return arguments[0].complete && arguments[0].naturalWidth > 0", image)
        requested = {json.loads(entry["message"])["message"]["params"]["request"]["url"]
                     for entry in browser.get_log("performance")
                     if json.loads(entry["message"])["message"]["method"] == "Network.requestWillBeSent"}
        assert {url for url in requested if not url.startswith("data:")} == {page.as_uri()}
        assert [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"] == []


@pytest.mark.parametrize("outcomes, shown", [
    ({"Won": 785, "Lost": 215}, {"Won": "78.5%", "Lost": "21.5%"}),
    # Each share rounded alone would give 33.3% three times; the largest remainder takes the last tenth.
    ({"Won": 2, "Lost": 1}, {"Won": "66.7%", "Lost": "33.3%"}),
    ({"Won": 1, "Lost": 1, "Tied": 1}, {"Won": "33.4%", "Lost": "33.3%", "Tied": "33.3%"}),
    # 75%, 24.55% and 0.45%: each rounded alone, 75.0% + 24.6% + 0.5% = 100.1%.
    ({"Won": 1500, "Lost": 491, "Tied": 9}, {"Won": "75.0%", "Lost": "24.6%", "Tied": "0.4%"}),
    ({"Won": 0, "Lost": 0}, {"Won": "n/a", "Lost": "n/a"}),
])
def test_the_outcomes_shown_add_up_to_a_hundred_percent(outcomes, shown):
    found = outcome_percents(outcomes)
    assert found == shown
    if sum(outcomes.values()):
        assert sum(Decimal(text.rstrip("%")) for text in found.values()) == 100


@pytest.mark.parametrize("shown, said", [
    (lambda: money(-0.0), "0.00"), (lambda: money(-0.004), "0.00"), (lambda: money(-0.006), "-0.01"),
    (lambda: money(12.5), "12.50"), (lambda: percent(-0.0), "0.0%"), (lambda: percent(-0.00004, 2), "0.00%"),
    (lambda: interval_text(stats.Interval(-0.0, -0.0, math.nan)),
     "0.00 (95% 0.00 or more: too few to close the interval)"),
])
def test_a_figure_that_rounds_to_nothing_shows_no_sign(shown, said):
    assert shown() == said


# --- no claim beyond the numbers --------------------------------------------------------------------------

def notes_of(records, settings=None):
    summaries, found = compared(records, settings=settings)
    analysis = analyse(Run(len(records), 7, 1, None, None, 1.0, False), summaries, records, {})
    return " ".join(comparison_notes(analysis))


@pytest.mark.parametrize("records, said, never", [
    # One session a row: no interval of a difference or of a return, so nothing is judged either way.
    ([record(0, 0, 30.0, staked=322.0), record(1, 0, -145.0), record(2, 0, -168.0)],
     ["too few for an interval of any difference", "No row has sessions enough for an interval of its return"],
     ["every row loses", "told apart from row 1.", "within its interval"]),
    # A row that happened to gain: the wheel's figure within its interval, and the gain said to be chance.
    ([record(0, session, net) for session, net in enumerate([30.0, -28.0, 25.0, -20.0])]
     + [record(1, session, net) for session, net in enumerate([-30.0, 28.0, -25.0, 20.0])],
     ["Row 1 came out ahead, by chance alone", "None of the 2 return intervals misses"], ["every row loses"]),
])
def test_the_notes_claim_only_what_the_intervals_hold(records, said, never):
    notes = notes_of(records)
    assert all(text in notes for text in said), notes
    assert not any(text in notes for text in never), notes


def test_the_stops_a_limit_made_are_counted_from_what_stopped_each_session():
    # A base unit above the table's even-money limit: every session stops at once, by that limit, at its start.
    limited = Settings(even_money_limit=0.5)
    records = [play_session(limited, seed=seed)[0] for seed in range(3)]
    assert {(one.outcome, one.run_outcome, one.stopped_by) for one in records} == {("Tied", "Tied", Stop.TABLE_LIMIT)}
    lines = combination_lines(summarise(0, limited, records), None, False)
    (line,) = [line for line in lines if "largest stake" in line]
    assert "it stopped 3 of 3 sessions, 100.0% (95% 43.9% to 100.0%)" in line
    # A base unit above the loss limit: every session stops at once too, by the loss limit; the estimate's note
    # blames no table limit for it.
    tight = Settings(base_unit=2, loss_limit=1)
    records = [play_session(tight, seed=seed)[0] for seed in range(3)]
    assert {(one.outcome, one.stopped_by) for one in records} == {("Tied", Stop.LOSS_LIMIT)}
    said = verdict(Estimate(stats.wilson(9000, 10000)), summarise(0, tight, records), replayed=True)
    assert "limit" not in said.partition("It leaves out")[2]


@pytest.mark.parametrize("won, sessions, rows, differs", [
    # 49 of 50 against an estimate of 80.35%: beyond chance for one row checked alone ...
    (49, 50, 1, True),
    # ... but not for the best of 36, once the choice among them is allowed for.
    (49, 50, 36, False),
    (40, 50, 1, False),
    (50, 50, 1, True),
    (1, 1, 1, False),  # one session tells nothing
])
def test_the_estimate_check_allows_for_the_row_being_picked_among_many(won, sessions, rows, differs):
    lucky = [record(0, session, 1.0 if session < won else -1.0) for session in range(sessions)]
    summary = summarise(0, Settings(), lucky)
    estimate = Estimate(stats.wilson(8035, 10000))
    # The other rows won 40 of 50, as the estimate would have them.
    alike = [(number, estimate, summarise(number, Settings(), [record(number, session, 1.0 if session < 40 else -1.0)
                                                               for session in range(50)]))
             for number in range(1, rows)]
    checks = estimate_checks([(0, estimate, summary), *alike])
    assert checks[0].differs is differs and checks[0].rows == rows and checks[0].picked is (rows > 1)
    said = verdict(estimate, summary, replayed=False, check=checks[0])
    assert ("disagrees" in said) is differs
    assert (f"since this row came first of {rows}, picked after the fact" in said) is (rows > 1)


def test_a_single_settings_page_opens_with_its_bottom_line_and_has_no_empty_cell_nor_heading_twice(tmp_path):
    records = [record(0, session, 30.0 if session % 4 else -90.0) for session in range(40)]
    summaries, _ = compared(records)
    analysis = analyse(Run(40, 7, 1, None, None, 1.0, False), summaries, records, {})
    page = report_html(analysis, {}, tmp_path)
    assert page.index('id="bottom-line"') < page.index('id="plan"') < page.index('id="row-1"') < page.index(
        'id="repeated"')
    assert 'id="plan-table"' not in page and "<label hidden>setting" in page  # one setting: nothing to choose
    assert not re.search(r"<td(?![^>]*data-figure)[^>]*>\s*</td>", page)  # the plan's are the page script's to fill
    headings = re.findall(r"<h[1-3][^>]*>(.*?)</h[1-3]>", page)
    assert len(headings) == len(set(headings)), headings
