"""The backtester: the real strategy over many sessions on simulated tables or a recording, and
the statistics it reports.

The strongest test of the whole chain is the house edge: over enough sessions, the run's net
result over its turnover must agree with what the wheel keeps of the sessions' mix of even-money
and dozen stakes, and the table's ledger must agree with every run's final balance. A wrong
payout or a charge the run does not count fails it; the faults below show that it does.
"""

import codecs
import csv
import io
import dataclasses
import json
import math
import os
import re
import signal
import subprocess
import sys
import threading
from decimal import Decimal

import pytest

import held_play
import Quorvane
from conftest import SIMULATED_HOST, load_backtest, load_simulated_table

sim = load_simulated_table()
load_backtest()
import demo  # noqa: E402  (its options are the demo step's)
from backtest import command  # noqa: E402
from backtest.figures.summary import summarise  # noqa: E402
from backtest.play import progress, recording, runner  # noqa: E402
from backtest.play.seeds import table_seed  # noqa: E402
from backtest.play.session import AGREES, UNFINISHED, SessionPlayer, deepest_drawdown, play_session  # noqa: E402
from backtest.play.settings import Settings  # noqa: E402
from session import sample_statistics as stats  # noqa: E402
from session.stop import Stop  # noqa: E402

ENVIRONMENT = {**os.environ, "PYTHONPATH": str(SIMULATED_HOST), "MPLBACKEND": "Agg"}
# Small stakes over long sessions: the interval of the return per unit staked narrows fastest.
SMALL_STAKES = {"balance": 20, "goal": 20, "loss_limit": 20}


@pytest.fixture(autouse=True)
def host_modules_restored(monkeypatch):
    """Each session binds its own table into the plug-in; the other tests find their bindings again."""
    for name in ("Spinwright", "Live_Graph", "time"):
        monkeypatch.setattr(Quorvane, name, getattr(Quorvane, name))


# --- the statistics, on samples worked by hand ---------------------------------------------------

@pytest.mark.parametrize("successes, trials, low, high", [
    (5, 10, 0.2366, 0.7634),
    (0, 10, 0.0, 0.2775),  # never below 0
    (10, 10, 0.7225, 1.0),  # never above 1
    (7500, 10000, 0.7414, 0.7584),
])
def test_wilson_intervals(successes, trials, low, high):
    share = stats.wilson(successes, trials)
    assert share.value == successes / trials
    assert (round(share.low, 4), round(share.high, 4)) == (low, high)


def test_mean_percentiles_and_drawdown():
    mean = stats.mean([1, 2, 3, 4])  # standard deviation 1.2910: 2.5 ± 1.96 × 1.2910 / 2
    assert (mean.value, round(mean.low, 4), round(mean.high, 4)) == (2.5, 1.2348, 3.7652)
    assert math.isnan(stats.mean([7]).low)  # one session gives no interval
    assert [stats.percentile([5, 1, 4, 2, 3], percent) for percent in (0, 5, 50, 95, 100)] == [1, 1.2, 3, 4.8, 5]
    assert stats.percentile([7], 95) == 7
    assert deepest_drawdown([Decimal(v) for v in (100, 110, 90, 95, 80, 120, 100)]) == 30  # 110 down to 80
    assert deepest_drawdown([Decimal(v) for v in (100, 101, 102)]) == 0


def test_return_per_unit_staked_and_the_wheels_figure():
    # r = -2/40; residuals -0.5, 1.5, -1: standard error sqrt(3.5 / 6) / (40 / 3).
    found = stats.ratio([-1, 1, -2], [10, 10, 20])  # net over staked
    error = math.sqrt(3.5 / 6) / (40 / 3)
    assert found.value == -0.05
    assert (found.low, found.high) == pytest.approx((-0.05 - 1.959964 * error, -0.05 + 1.959964 * error))
    assert stats.expected_return(30, 10, la_partage=False) == pytest.approx(-1 / 37)
    assert stats.expected_return(30, 10, la_partage=True) == pytest.approx((30 / 74 + 10 / 37) / -40)
    assert stats.expected_return(0, 10, la_partage=True) == pytest.approx(-1 / 37)  # no refund on the dozens


def test_each_session_has_a_table_seed_of_its_own_that_depends_on_nothing_else():
    seeds = [table_seed(7, session) for session in range(1000)]
    assert len(set(seeds)) == 1000 and table_seed(8, 0) != seeds[0]
    assert seeds[0] == 15971330445000585728  # the same in every process, on every machine


# --- one session -----------------------------------------------------------------------------------

def test_a_session_is_the_strategys_run_and_the_tables_count_of_it():
    settings = Settings()
    record, table = play_session(settings, seed=table_seed(7, 0), keep_path=True)
    run = table.saved_runs[-1]
    assert (record.outcome, record.net) == (run[7], run[6] - 300)
    assert record.ledger == AGREES and table.ledger.balance(300) == Decimal(repr(run[6]))
    assert record.spins == len(table.spins) and record.bets == len(record.path) - 1
    assert record.turnover == float(table.ledger.staked)
    assert record.path[0] == 300 and record.path[-1] == run[6]
    assert record.path[:-1] == tuple(table.saved_series[1][:-1])  # the run's balance before each bet
    assert record.table_seconds == pytest.approx(35 * len(table.spins) + 0.5)
    assert table.folder is None and table.windows == []  # nothing on disk, no statistics window
    again, _ = play_session(settings, seed=table_seed(7, 0))
    assert dataclasses.replace(record, path=None) == again


def test_a_session_plays_any_even_bet_without_a_wait_as_the_form_does():
    settings = Settings(even_bet="Zephrant Any Even Bet", wait=0)
    assert settings.options == ["Zephrant FTW Color", "Zephrant FTW dozens", 0]
    record, table = play_session(settings, seed=1)
    assert record.ledger == AGREES
    assert {area for spin in table.spins for area in spin.stakes} <= {"red", "black", "dozen 1", "dozen 2", "dozen 3"}


@pytest.mark.parametrize("settings", [
    Settings(even_money_limit=50, dozen_limit=20),  # chips refused over the dozen limit, stops at the limit
    Settings(base_unit=0.025, balance=20, goal=2, loss_limit=10, chips=(0.01, 0.05, 0.1, 0.25, 0.5, 1, 5, 25)),
], ids=["stake limits", "odd-cent dozen stakes"])
def test_outcomes_are_the_tables_money_and_stops_what_stopped_the_run(settings):
    player = SessionPlayer(settings)
    records = [player.play(session=session, seed=table_seed(3, session)) for session in range(300)]
    goal = Decimal(repr(settings.goal))
    for one in records:
        net = Decimal(repr(one.table_net))
        expected = ("Won" if net >= goal else "Tied" if not net else
                    {Stop.LOSS_LIMIT: "Lost", Stop.TABLE_LIMIT: "Table Limit", Stop.GOAL: "Short of Goal"}[one.stopped_by])
        assert one.outcome == expected, one
        if one.ledger is AGREES:
            assert one.outcome == one.run_outcome
    # Both cases show sessions the run reported otherwise than the table's ledger ends them.
    assert any(one.outcome != one.run_outcome for one in records)


def test_the_odd_cent_dozen_stake_is_named_in_the_ledger_check():
    # A dozen stake of 0.05 puts 0.03 on each dozen: the table takes a cent more than the run counts.
    settings = Settings(dozen_bet="Zephrant Plague", base_unit=0.025, balance=100, goal=0.02, loss_limit=0.09,
                        chips=(0.01, 0.05, 0.1, 1))
    record, _ = play_session(settings, results=[2, 1, 4])  # a loss, a win, then a dozen loss
    assert (record.outcome, record.net, record.ledger, record.ledger_apart) == ("Lost", -0.05, "odd-cent dozen stake",
                                                                                 -0.01)


# --- the house edge ----------------------------------------------------------------------------------

def house_edge_problems(settings, records):
    """What is wrong with the run's money, if anything: ledgers that disagree with the runs, or a
    return per unit staked whose interval misses the wheel's figure for the sessions' mix of bets."""
    summary = summarise(0, settings, records)
    problems = [f"{count} ledger(s) disagree" for verdict, count in summary.ledger.items() if verdict != AGREES
                and count]
    if summary.expected_return not in summary.return_per_unit:
        problems.append(f"return {summary.return_per_unit} misses the wheel's {summary.expected_return:.5f}")
    return problems, summary


def test_the_house_edge_survives_the_progression():
    single_zero, la_partage = (Settings(table=table, **SMALL_STAKES) for table in ("Auto Roulette", "French Roulette"))
    played = command.play([single_zero, la_partage], 4000, 11, workers=2, show_progress=False)
    for summary in played.summaries:
        records = [record for record in played.gathered.records if record.combination == summary.combination]
        problems, _ = house_edge_problems(summary.settings, records)
        assert problems == [], summary.settings.table
        interval = summary.return_per_unit
        assert interval.high - interval.low < 0.02, interval  # tight beside the edge of 1/37 it must find
        assert summary.net.mean.high < 0  # the progression reshapes the risk, never the expected loss
    single, partage = sorted(played.summaries, key=lambda summary: summary.combination)
    assert single.expected_return == pytest.approx(-1 / 37)
    assert -1 / 37 < partage.expected_return < -1 / 74  # the refund halves the edge on even-money stakes only


def pays_dozens_four_times(monkeypatch):
    for dozen in ("dozen 1", "dozen 2", "dozen 3"):
        monkeypatch.setitem(sim.AREAS, dozen, dataclasses.replace(sim.AREAS[dozen], returns=4))


def takes_no_money_for_a_dozen_chip(monkeypatch):
    record = sim.Ledger.record

    def keeping_dozen_chips_free(self, spin, kind, area, amount):
        if not (kind == "stake" and area == "dozen 3"):
            record(self, spin, kind, area, amount)

    monkeypatch.setattr(sim.Ledger, "record", keeping_dozen_chips_free)


def refunds_the_zero_without_telling_the_run(monkeypatch):
    monkeypatch.setattr(sim.Table, "la_partage_tables", lambda self: [])


def counts_a_refund_the_table_never_gave(monkeypatch):
    monkeypatch.setattr(sim.Table, "la_partage_tables", lambda self: [self.name])


@pytest.mark.parametrize("fault, table", [
    (pays_dozens_four_times, "Auto Roulette"),
    (takes_no_money_for_a_dozen_chip, "Auto Roulette"),
    (refunds_the_zero_without_telling_the_run, "French Roulette"),
    (counts_a_refund_the_table_never_gave, "Auto Roulette"),
])
def test_a_wrong_payout_or_a_missing_charge_fails_the_house_edge_check(monkeypatch, fault, table):
    fault(monkeypatch)
    settings = Settings(table=table, **SMALL_STAKES)
    problems, _ = house_edge_problems(settings, runner.play_seeded_batch(0, settings, 11, 0, 400))
    assert problems


# --- replaying a recording ---------------------------------------------------------------------------

def scripted_sessions(settings, results, tmp_path):
    """The sessions a scripted table gives, one after another over `results`, each played as the
    end-to-end tests play a run: records on disk, read back from the host's files."""
    sessions, position = [], recording.SCREEN
    while position < len(results):
        table = sim.Table(settings.casino, settings.table, "USD", folder=tmp_path / f"scripted-{len(sessions)}",
                          results=results[position:], shown=results[position - recording.SCREEN:position][::-1])
        for name, value in table.bindings().items():
            setattr(Quorvane, name, value)
        try:
            Quorvane.Quorvane_Strategy(settings.casino, settings.table, "USD", settings.base_unit, settings.balance,
                                       settings.goal, settings.loss_limit, settings.options, "player@example.com",
                                       "2.4", False)
        except sim.WheelExhausted:
            sessions.append(("unfinished", len(table.spins)))
            break
        (run,) = sim.read_runs(table.records_folder)
        sessions.append((run["outcome"], Decimal(run["balance"]) - settings.balance, len(table.spins)))
        position += len(table.spins)
    return sessions


def wheel_results(seed, count):
    wheel = sim.Table("Kelmora Live", "Auto Roulette", "USD", folder=None, seed=seed)
    return [wheel._spin_wheel() for _ in range(count)]


def as_csv(results):
    return "spin,result,colour\n" + "".join(f"{n},{r},x\n" for n, r in enumerate(results, 1))


RECORDING_LAYOUTS = {
    "lines": lambda results: "\n".join(map(str, results)) + "\n\n",
    "csv": as_csv,
    # As Notepad saves text, and a spreadsheet its "CSV UTF-8": a byte-order mark, Windows line ends.
    "lines with a byte-order mark": lambda results: "\ufeff" + "\r\n".join(map(str, results)),
    "csv with a byte-order mark": lambda results: "\ufeffresult,colour\r\n" + "".join(f"{r},x\r\n" for r in results),
    "csv after blank lines": lambda results: "\n \n" + as_csv(results),
    # The column is named as its values are written: trimmed, in any case.
    "csv with a header in capitals": lambda results: "RESULT\n" + "".join(f"{r}\n" for r in results),
    "csv with spaces after its commas": lambda results: "spin, Result \n" + "".join(
        f"{n}, {r}\n" for n, r in enumerate(results, 1)),
    # As an editor saves "Unicode": UTF-16 with its byte-order mark, either byte order.
    "lines in UTF-16": lambda results: "\r\n".join(map(str, results)).encode("utf-16"),
    "csv in UTF-16, big-endian": lambda results: codecs.BOM_UTF16_BE + as_csv(results).encode("utf-16-be"),
}


@pytest.mark.parametrize("layout", RECORDING_LAYOUTS)
def test_a_recording_replays_the_sessions_a_scripted_table_gives(tmp_path, layout):
    results = wheel_results(5, 420)
    path = tmp_path / "spins.txt"
    written = RECORDING_LAYOUTS[layout](results)
    path.write_bytes(written if isinstance(written, bytes) else written.encode("utf-8"))
    settings = Settings(balance=50, goal=10, loss_limit=30, dozen_bet="Zephrant Plague")
    replayed = runner.play_recording(0, settings, recording.read_recording(path), 1000)

    expected = scripted_sessions(settings, results, tmp_path)
    assert len(expected) > 3 and expected[-1][0] == UNFINISHED  # the recording ran out in the last session
    assert [(r.outcome, Decimal(repr(r.net)), r.spins) for r in replayed[:-1]] == expected[:-1]
    last = replayed[-1]
    assert (last.outcome, last.spins) == expected[-1] and not last.finished
    assert [r.first_result for r in replayed] == [51 + sum(r.spins for r in replayed[:n]) for n in range(len(replayed))]
    assert runner.play_recording(0, settings, recording.read_recording(path), 2) == replayed[:2]


def test_a_replayed_session_checks_only_the_results_it_plays(tmp_path, monkeypatch):
    # Replaying costs what the sessions play: no session copies or checks the rest of a long recording.
    path = tmp_path / "spins.txt"
    path.write_text("\n".join(map(str, wheel_results(9, 20_000))))
    replayed = recording.read_recording(path)
    checked = []
    check = sim.wheel.check_result
    monkeypatch.setattr(sim.wheel, "check_result", lambda result: checked.append(result) or check(result))
    records = runner.play_recording(0, Settings(balance=50, goal=10, loss_limit=30), replayed, 3)
    assert len(checked) == sum(record.spins for record in records)


@pytest.mark.parametrize("count, waits, status, said", [
    # The 10 results after the screen's 50 finish no session: refused, naming both counts.
    (60, ["0"], 2, "backtest: error: {path}: 60 results, too few for one finished session: the first 50 fill the "
                   "table's screen, and a session played over the 10 after them runs out of results before it ends"),
    # A wait of 10 spins watches tens of thousands of spins for its start signal: that combination alone is left out.
    (420, ["0", "10"], 0, "its first session runs out of the 370 results of {path} after the 50 that fill the "
                          "table's screen"),
], ids=["too short", "too short for one combination"])
def test_a_recording_too_short_for_a_finished_session_is_said_before_anything_plays(tmp_path, capsys, count, waits,
                                                                                     status, said):
    path = tmp_path / "spins.txt"
    path.write_text("\n".join(map(str, wheel_results(3, count))))
    output = tmp_path / "out"
    assert command.main(["--spins", str(path), "--wait", *waits, "--sessions", "5", "--workers", "1", "--output",
                         str(output)]) == status
    printed = capsys.readouterr()
    errors = printed.err.splitlines()
    assert errors[0].endswith(said.format(path=path))
    if status:
        assert not output.exists()  # nothing played, no run folder
    else:
        assert "wait 10" in errors[0] and errors[0].startswith("backtest: left out ")
        assert f"Backtest: up to 5 session(s) of 1 combination(s), replaying {path} ({count} results), " in printed.out


def test_each_combination_replays_the_whole_recording_on_the_workers(tmp_path):
    path = tmp_path / "spins.txt"
    path.write_text("\n".join(map(str, wheel_results(9, 400))))
    replayed = recording.read_recording(path)
    combinations = [Settings(balance=50, goal=10, loss_limit=30), Settings(balance=50, goal=5, loss_limit=30)]
    played = command.play(combinations, 1000, 7, workers=2, recording=replayed, show_progress=False)
    for number, settings in enumerate(combinations):
        alone = runner.play_recording(number, settings, replayed, 1000)
        assert [record for record in played.gathered.records if record.combination == number] == alone
        assert alone[-1].outcome == UNFINISHED and alone[-1].seed is None and alone[-1].ledger == "not checked"


@pytest.mark.parametrize("content, message", [
    (None, "missing.txt: no such file"),
    ("3\n17\nseven\n", "bad.txt, line 3: 'seven' is not a roulette result (a whole number 0 to 36)"),
    ("3\n\n37\n", "bad.txt, line 3: 37 is outside the wheel's numbers 0 to 36"),
    ("-1\n", "bad.txt, line 1: -1 is outside the wheel's numbers 0 to 36"),
    ("spin,result\n1,4\n2,\n", "bad.txt, line 3: '' is not a roulette result"),
    ("spin,number\n1,4\n", "bad.txt, line 1: a CSV recording needs a 'result' column"),
    (b"3\n\xff\xfe\n", "bad.txt: not a text file in UTF-8 or UTF-16 (invalid start byte on line 2): save it as "
                       "UTF-8, or as UTF-16 with its byte-order mark"),
    (codecs.BOM_UTF16_LE + "3\n4".encode("utf-16-le")[:-1], "bad.txt: not a UTF-16 (little-endian) text file, though "
                                                           "its byte-order mark says so (truncated data on line 2)"),
    ("3\n4\x00\n", "bad.txt, line 2: holds a NUL character, which no text file does (UTF-16 saved without its "
                   "byte-order mark?)"),
    # A double-zero wheel's pocket is not this wheel's zero.
    ("3\n00\n4\n", "bad.txt, line 2: '00' is no pocket of a single-zero wheel, whose zero is written 0 (a double-zero "
                   "wheel's results cannot be replayed on it)"),
    ("result\n3\n000\n", "bad.txt, line 3: '000' is no pocket of a single-zero wheel"),
    ("3\n-0\n", "bad.txt, line 2: '-0' is no pocket of a single-zero wheel"),
    # A line or a field no recording has, and a quote left open: one line, naming where.
    ("3\n" + "7" * 100_000 + "\n", "bad.txt, line 2: longer than 65,536 bytes, which no result nor CSV row of a "
                                   "recording is"),
    ("spin,result\n1,4\n2," + "9" * 140_000 + "\n", "bad.txt, line 3: longer than 65,536 bytes"),
    ("spin,result\n1,4\n2,\"5\n3,6\n", "bad.txt, line 3: not a CSV row (unexpected end of data; is a quote left open?)"),
    ("spin,result\n1,4\n2,\"5\n3\",6\n4,7\n", "bad.txt, line 3: a quote left open runs the row on to line 4; a row of "
                                            "a recording is one line"),
    ("spin,result\n1,\"4\n" + "2,5\n" * 40_000, "bad.txt, line 2: not a CSV row (field larger than field limit "
                                             "(131072); is a quote left open?)"),
    ("1\n2\n3\n", "bad.txt: 3 results; the first 50 fill the table's screen"),
    # Errors name the line of the header after blank lines, and never read a number of thousands of digits.
    ("\n\nspin,number\n1,4\n", "bad.txt, line 3: a CSV recording needs a 'result' column, found ['spin', 'number']"),
    ("4\n" + "7" * 5000 + "\n", "bad.txt, line 2: a number of 5000 digits is outside the wheel's numbers 0 to 36"),
    ("spin,result\n1,-" + "9" * 5000 + "\n", "bad.txt, line 2: a number of 5000 digits is outside the wheel's"),
])
def test_a_recording_that_cannot_be_replayed_is_a_clear_error_before_anything_runs(tmp_path, capsys, content,
                                                                                   message):
    path = tmp_path / ("missing.txt" if content is None else "bad.txt")
    if isinstance(content, bytes):
        path.write_bytes(content)
    elif content is not None:
        path.write_text(content)
    with pytest.raises(SystemExit) as exit:
        command.parse(["--spins", str(path), "--output", str(tmp_path / "out")])
    assert exit.value.code == 2
    assert f"backtest: error: {tmp_path}{os.sep}{message}" in capsys.readouterr().err
    assert not (tmp_path / "out").exists()


class EndlessStream(io.RawIOBase):
    """/dev/zero, counting what it was asked for."""

    def __init__(self):
        self.given = 0

    def readable(self):
        return True

    def readinto(self, buffer):
        buffer[:] = bytes(len(buffer))
        self.given += len(buffer)
        return len(buffer)


def test_an_endless_line_is_refused_at_the_longest_line_read(tmp_path):
    stream = EndlessStream()
    with pytest.raises(recording.RecordingError, match=r"zero, line 1: longer than 65,536 bytes"):
        recording._read(tmp_path / "zero", stream)
    assert stream.given <= recording.LONGEST_LINE + 2 * recording.BLOCK  # it stopped reading there


@pytest.mark.skipif(sys.platform != "linux", reason="/dev/fd as on Linux")
def test_a_recording_is_read_from_a_pipe_as_from_its_file(tmp_path):
    text = ("\ufeffresult\n" + "\n".join(map(str, wheel_results(4, 3000)))).encode("utf-8")
    path = tmp_path / "spins.csv"
    path.write_bytes(text)
    reading, writing = os.pipe()
    with os.fdopen(writing, "wb") as pipe:
        writer = threading.Thread(target=lambda: (pipe.write(text), pipe.close()))
        writer.start()
        try:
            piped = recording.read_recording(f"/dev/fd/{reading}")
        finally:
            writer.join()
            os.close(reading)
    assert piped.results == recording.read_recording(path).results


# --- the command -------------------------------------------------------------------------------------

def test_combinations_the_strategy_cannot_play_are_left_out_with_the_reason(tmp_path, capsys):
    parsed = command.parse(["--even-bet", "Zephrant Red", "Zephrant FTW Range", "--wait", "0", "2",
                            "--dozen-bet", "all", "--base-unit", "1", "1"])
    assert [(s.even_bet, s.wait, s.dozen_bet) for s in parsed.combinations] == [
        ("Zephrant Red", 0, "Zephrant FTW dozens"), ("Zephrant Red", 2, "Zephrant FTW dozens"),
        ("Zephrant Red", 0, "Zephrant Plague"), ("Zephrant Red", 2, "Zephrant Plague"),
        ("Zephrant FTW Range", 0, "Zephrant FTW dozens"), ("Zephrant FTW Range", 0, "Zephrant Plague")]
    assert capsys.readouterr().err.count("the follow options choose their chance on every spin") == 2
    for options, message in ((["--loss-limit", "400"], "the loss limit 400 is more than the balance 300"),
                             (["--even-money-limit", "0.005"], "argument --even-money-limit: '0.005' is less than a "
                                                               "cent (0.01)"),
                             (["--even-money-limit", "0.125"], "argument --even-money-limit: '0.125' is not a whole "
                                                               "number of cents"),
                             (["--even-bet", "Zephrant Pink"], "argument --even-bet: 'Zephrant Pink' is not an "
                                                               "even-money option"),
                             (["--sessions", "0"], "argument --sessions: '0' is not a whole number from 1 up")):
        with pytest.raises(SystemExit):
            command.parse(options)
        assert message in capsys.readouterr().err


def test_more_workers_than_usable_cores_play_on_a_worker_a_core_and_say_so(capsys):
    cores = command.every_core()
    assert command.parse(["--workers", str(cores)]).workers == cores
    assert capsys.readouterr().err == ""
    most = command.WORKERS_MOST
    assert command.parse(["--workers", str(most)]).workers == cores  # a typo's thousands of processes never start
    assert capsys.readouterr().err == (f"backtest: --workers {most} is more than the {cores} usable core(s), which "
                                       f"{cores} workers keep busy: playing on {cores}\n")


class Terminal(io.StringIO):
    def isatty(self):
        return True


@pytest.mark.parametrize("stream, shown", [
    (io.StringIO(), ["   40 of 100 sessions (40%), ", "   100 of 100 sessions (100%), "]),  # a line per tenth reached
    (Terminal(), ["100/100", "session/s"]),  # the bar, with its rate
])
def test_progress_is_a_bar_on_a_terminal_and_a_line_per_tenth_elsewhere(stream, shown):
    shown_progress = progress.Progress(100, stream)
    for sessions in (5, 35, 60):
        shown_progress(sessions)
    shown_progress.close()
    text = stream.getvalue()
    assert all(part in text for part in shown)
    if not isinstance(stream, Terminal):
        assert len(text.splitlines()) == 2  # 5 sessions reach no tenth


def run_command(tmp_path, *options, timeout=300):
    return subprocess.run([sys.executable, "-m", "backtest", "--output", str(tmp_path / "out"), *options],
                          cwd=tmp_path, env=ENVIRONMENT, capture_output=True, text=True, timeout=timeout, check=False)


def test_the_command_plays_ranks_and_reports_every_combination(tmp_path):
    done = run_command(tmp_path, "--sessions", "40", "--even-bet", "Zephrant Red", "Zephrant FTW Color",
                       "--base-unit", "1", "2", "--workers", "2")
    assert done.returncode == 0, done.stderr
    folder = tmp_path / "out" / "run-001"
    summary = json.loads((folder / "summary.json").read_text())
    combinations = summary["combinations"]
    assert len(combinations) == 4 and summary["run"]["sessions"] == 40
    means = [combination["net"]["mean"] for combination in combinations]
    assert means == sorted(means, reverse=True)
    for combination in combinations:
        outcomes = combination["outcomes"]
        assert sum(outcome["sessions"] for outcome in outcomes.values()) == 40
        assert outcomes["Won"]["low"] <= outcomes["Won"]["share"] <= outcomes["Won"]["high"]
        assert combination["ledger"]["agrees"] == 40
        assert re.match(r"\d+\.\d\d% \(95% interval \S+ to \S+\): agrees with the backtest's",
                        combination["estimate"]["comparison"])
    assert summary["run"]["estimate_plays"].startswith("red, then dozens 1 and 2")  # said once
    with (folder / "sessions.csv").open() as file:
        rows = list(csv.DictReader(file))
    assert len(rows) == 160 and {row["ledger_agrees"] for row in rows} == {"yes"}
    assert [row["seed"] for row in rows[:40]] == [str(table_seed(7, i)) for i in range(40)]
    for chart in ("net-01.png", "paths-01.png", "net-04.png", "paths-04.png", "combinations.png"):
        assert (folder / chart).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert not (folder / "repeated-01.png").exists()  # 40 sessions: too few blocks of 10 to draw
    output = done.stdout
    assert "Ranked by net per session (--rank-by)" in output and "Every row played the same 40 tables" in output
    assert "What it models: " in output and "The house edge: " in output
    # The terminal: the comparison and the first row's details; every row's details are in report.html.
    assert output.count("   return per unit staked") == 0 and output.count("   turnover ") == 1
    assert (folder / "report.html").read_text().count('<td class="name">turnover</td>') == 4
    progress = done.stderr.splitlines()  # no terminal: a line at each tenth
    assert 1 < len(progress) <= 10 and progress[-1].startswith("   160 of 160 sessions (100%), ")


def test_each_run_gets_a_new_folder_and_an_unusable_output_is_a_clear_error(tmp_path, capsys):
    (tmp_path / "out" / "run-007").mkdir(parents=True)
    assert command.new_run_folder(tmp_path / "out") == tmp_path / "out" / "run-008"
    taken = tmp_path / "taken"
    taken.write_text("not a folder")
    assert command.main(["--sessions", "1", "--output", str(taken)]) == 1
    assert capsys.readouterr().err.startswith(f"backtest: error: cannot make a run folder in {taken}: ")


def test_the_same_sessions_from_one_worker_two_workers_and_a_dask_cluster(tmp_path):
    options = ["--sessions", "30", "--base-unit", "1", "2", "--seed", "3"]
    assert run_command(tmp_path, *options, "--workers", "1").returncode == 0
    assert run_command(tmp_path, *options, "--workers", "2").returncode == 0
    from distributed import LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        on_cluster = run_command(tmp_path, *options, "--scheduler", cluster.scheduler_address)
    assert on_cluster.returncode == 0, on_cluster.stderr
    one, two, dask = ((tmp_path / "out" / f"run-00{n}" / "sessions.csv").read_text() for n in (1, 2, 3))
    assert one == two == dask and len(one.splitlines()) == 61


@pytest.mark.clock
@pytest.mark.skipif(sys.platform == "win32", reason="Ctrl-C reaches a Windows process as a console event, not SIGINT")
def test_ctrl_c_summarises_the_sessions_finished_so_far(tmp_path):
    # Ten batches of 250 sessions, the second held until play stops: the first progress line (a tenth) comes
    # when the first batch is in.
    process = subprocess.Popen([sys.executable, "-m", "backtest", "--output", str(tmp_path / "out"), "--sessions",
                                "2500", "--workers", "1"], cwd=tmp_path,
                               env=held_play.environment(tmp_path, 1, ENVIRONMENT), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    assert process.stderr.readline().startswith("   250 of 2500 sessions (10%)")
    process.send_signal(signal.SIGINT)
    output, errors = process.communicate(timeout=120)
    assert process.returncode == 130
    assert "Traceback" not in errors
    assert "Interrupted: " in output and "sessions finished before Ctrl-C are summarised" in output
    with (tmp_path / "out" / "run-001" / "sessions.csv").open() as file:
        finished = len(list(csv.DictReader(file)))
    assert finished == 250
    assert f"   sessions          {finished} ({finished} finished)" in output
    # The progress ends on the same count as the summary.
    assert errors.splitlines()[-1] == f"   play stopped (Ctrl-C): {finished} of 2500 sessions finished"


@pytest.mark.clock
@pytest.mark.skipif(sys.platform == "win32", reason="signals as on Linux")
@pytest.mark.parametrize("tasks, played", [
    (4, [250, 250, 250, 250]),  # a round over the four settings: every one has the same 250 tables
    (6, [500, 500, 250, 250]),  # a round and a half
    (2, [250, 250, None, None]),  # cut short before two of them finished a session: listed as not played
])
def test_an_interrupted_sweep_has_played_every_setting_in_rounds_and_names_those_it_did_not(tmp_path, tasks, played):
    # Batches of 250 (a tenth of 2500), in rounds over the four settings, on one worker that holds its play after
    # `tasks` of them until the run stops.
    process = subprocess.Popen([sys.executable, "-m", "backtest", "--output", str(tmp_path / "out"), "--sessions",
                                "2500", "--workers", "1", "--even-bet", "red", "black", "--base-unit", "1", "5"],
                               cwd=tmp_path, env=held_play.environment(tmp_path, tasks, ENVIRONMENT),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    held_play.until(held_play.holding(tmp_path).exists)
    process.send_signal(signal.SIGTERM)
    output, errors = process.communicate(timeout=120)
    assert process.returncode == 143, errors
    folder = tmp_path / "out" / "run-001"
    summary = json.loads((folder / "summary.json").read_text())
    finished = {row["combination"]: row["sessions"] for row in summary["combinations"]}
    assert [finished.get(number) for number in range(4)] == played
    assert [row["combination"] for row in summary["not_played"]] == [n for n, count in enumerate(played) if not count]
    with (folder / "combinations.csv").open() as file:
        rows = list(csv.DictReader(file))
    assert [int(row["finished"]) for row in rows] == [count or 0 for count in played]
    assert [row["row"] == "" for row in rows] == [not count for count in played]
    unplayed = played.count(None)
    assert (f"{unplayed} of the 4 combinations finished no session before SIGTERM" in output) == bool(unplayed)


# --- the demo's last step ------------------------------------------------------------------------------

def test_the_demos_last_step_backtests_its_settings_beside_the_estimate():
    from backtest import demo_step

    options = demo.parse_options(["--table", "French Roulette", "--balance", "50", "--goal", "5", "--loss-limit", "20",
                                  "--seed", "3"])
    lines, interrupted = demo_step.same_settings(options, 80.0, sessions=60)
    assert not interrupted
    shown = {line.split()[0]: line for line in lines}
    assert lines[0] == "   sessions          60 (60 finished)"
    assert re.search(r"return per unit staked \S+ \(95% \S+ to \S+\), the wheel's -\S+% for this mix of bets",
                     shown["turnover"])
    assert shown["table's"].endswith("60 of 60 agree with the run's final balance")
    assert shown["estimate"].startswith("   estimate          The plug-in's estimate, 80.00% (95% interval 79.20% to "
                                        "80.77%), plays a simplified game: red, then dozens 1 and 2")
    assert lines[-1].startswith("   (60 sessions on ")
