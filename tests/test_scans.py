"""The start-signal scans: scan_n_numbers (one chance) and scan_n_numbers_all_even_bets (any chance).

Expected host calls are written as a compact script of steps:
"save" (save_last_results), "open" (can_I_bet, then is_there_a_difference), an int k
(result_check at position k), "chip" (the place-and-undo chip, with its 0.1 s pause) and
"close" (bet_time_closed).
"""

import itertools
import types

import pytest

import Quorvane

CASINO, TABLE, CURRENCY = "Evolution", "Auto Roulette", "EUR"
BALANCE, INITIAL_BALANCE, VERSION = 152.5, 100, "v2"
CHIPS = [2.5, 0.5, 1, 5]

# A pass the scan waits through on a casino that shows its history, up to the next read.
WAIT = ["chip", "close", "open"]


@pytest.fixture
def table(host, monkeypatch):
    """The recording host with chips to offer, and a clock whose sleeps are recorded among the host calls."""
    host.answer("get_base_units", CHIPS)
    monkeypatch.setattr(Quorvane, "time", types.SimpleNamespace(
        sleep=lambda seconds: host.record("time.sleep", (seconds,), {})))
    return host


def expected_calls(steps, casino=CASINO, option=None):
    betting_window = (casino, TABLE) if option is None else (casino, TABLE, option)
    expansions = {
        "save": [("save_last_results", (casino, TABLE))],
        "open": [("can_I_bet", betting_window), ("is_there_a_difference", (casino, TABLE))],
        "chip": [("get_base_units", (casino, TABLE, CURRENCY)),
                 ("click_at_base_unit", (casino, TABLE, CURRENCY, 0.5, BALANCE, INITIAL_BALANCE, VERSION)),
                 ("click_on_black", (casino, TABLE)),
                 ("time.sleep", (0.1,)),
                 ("click_at_undo", (casino, TABLE, BALANCE, INITIAL_BALANCE))],
        "close": [("bet_time_closed", betting_window)],
    }
    calls = []
    for step in steps:
        calls += [("result_check", (casino, TABLE, step))] if isinstance(step, int) else expansions[step]
    return calls


def recorded(host):
    """The calls the table saw; positions read are ints and the pause a float."""
    assert all(type(call.args[2]) is int for call in host.called("result_check"))
    assert all(type(call.args[0]) is float for call in host.called("time.sleep"))
    return [(call.service, call.args) for call in host.calls]


def scan_one(option, scan_times, just_start, casino=CASINO):
    return Quorvane.scan_n_numbers(casino, TABLE, CURRENCY, BALANCE, INITIAL_BALANCE, VERSION, option, scan_times,
                                   just_start)


def scan_all(scan_times, just_start, casino=CASINO):
    return Quorvane.scan_n_numbers_all_even_bets(casino, TABLE, CURRENCY, BALANCE, INITIAL_BALANCE, VERSION,
                                                 scan_times, just_start)


# === scan_n_numbers =====================================================================

@pytest.mark.parametrize("option, scan_times, history, steps", [
    # The run already on the table completes the scan on its first pass: no chip, no bet_time_closed.
    ("Zephrant Red", 3, [8, 10, 2, 5], ["save", "open", 1, 2, 3]),
    ("Zephrant Red", 1, [20], ["save", "open", 1]),
    ("Zephrant Even", 3, [3, 5, 7], ["save", "open", 1, 2, 3]),
    # A zero or a result of the option's own chance ends the back-scan; the scan then waits.
    ("Zephrant Red", 3, [8, 0, 2, 10, 4], ["save", "open", 1, 2, *WAIT, 1, *WAIT, 1]),
    ("Zephrant Black", 2, [1, 2, 3], ["save", "open", 1, 2, *WAIT, 1]),
    ("Zephrant Low", 2, [18, 19, 36], ["save", "open", 1, *WAIT, 1, *WAIT, 1]),
])
def test_number_scan_reads_the_run_on_the_table_then_one_result_a_spin(table, option, scan_times, history, steps):
    table.answer("result_check", answers=history)
    assert scan_one(option, scan_times, True) is None
    assert recorded(table) == expected_calls(steps, option=option)


@pytest.mark.parametrize("breaker", [5, 0])
def test_number_scan_restarts_its_run_on_a_miss(table, breaker):
    # Waiting for three black results to bet red: 8 is on the table, then 11, a break, 2, 4, 6.
    table.answer("result_check", answers=[8, 0, 11, breaker, 2, 4, 6])
    assert scan_one("Zephrant Red", 3, True) is None
    steps = ["save", "open", 1, 2, *WAIT, 1, *WAIT, 1, *WAIT, 1, *WAIT, 1, *WAIT, 1]
    assert recorded(table) == expected_calls(steps, option="Zephrant Red")


@pytest.mark.parametrize("option, counting, own", [
    ("Zephrant Red", 2, 1),
    ("Zephrant Black", 1, 2),
    ("Zephrant Low", 19, 18),
    ("Zephrant High", 18, 19),
    ("Zephrant Even", 35, 36),
    ("Zephrant Odd", 36, 35),
])
def test_number_scan_counts_the_opposite_chance_only(table, option, counting, own):
    table.answer("result_check", answers=[own, 0, float(counting)])
    assert scan_one(option, 1, True) is None
    assert recorded(table) == expected_calls(["save", "open", 1, *WAIT, 1, *WAIT, 1], option=option)


def test_number_scan_without_just_start_reads_only_the_latest_result(table):
    table.answer("result_check", answers=[2, 4])
    table.answer("is_there_a_difference", True)  # changes nothing away from "Stake_us"
    assert scan_one("Zephrant Red", 2, False) is None
    assert recorded(table) == expected_calls(["save", "open", 1, *WAIT, 1], option="Zephrant Red")


@pytest.mark.parametrize("just_start, differences, results, steps", [
    # The first pass reads the latest result whatever the difference answer says; later passes
    # read only after a truthy answer, which first stores the new reference. No chip is placed.
    (True, [False, False, 1], [3, 5], ["save", "open", 1, "close", "open", "close", "open", "save", 1]),
    (False, [None, "new", True], [3, 5], ["save", "open", "close", "open", "save", 1, "close", "open", "save", 1]),
    (True, [True] * 4, [3, 0, 5, 7], ["save", "open", "save", 1, "close", "open", "save", 1, "close",
                                      "open", "save", 1, "close", "open", "save", 1]),
])
def test_number_scan_on_stake_us(table, just_start, differences, results, steps):
    table.answer("is_there_a_difference", answers=differences)
    table.answer("result_check", answers=results)
    assert scan_one("Zephrant Black", 2, just_start, "Stake_us") is None
    assert recorded(table) == expected_calls(steps, "Stake_us", "Zephrant Black")


def test_arguments_by_keyword(table):
    table.answer("result_check", answers=[1])
    answer = Quorvane.scan_n_numbers(just_start=True, scan_times=1, option="Zephrant Black", version=VERSION,
                                     initial_balance=INITIAL_BALANCE, balance=BALANCE, currency=CURRENCY,
                                     table=TABLE, casino=CASINO)
    assert answer is None
    assert recorded(table) == expected_calls(["save", "open", 1], option="Zephrant Black")


@pytest.mark.parametrize("casino, differences, steps", [
    (CASINO, [None], ["save", "open", 1]),
    # On "Stake_us" the option is first looked up when a result is read.
    ("Stake_us", [False, True], ["save", "open", "close", "open", "save", 1]),
])
def test_number_scan_unknown_option_is_a_key_error_at_the_first_result(table, casino, differences, steps):
    table.answer("is_there_a_difference", answers=differences)
    table.answer("result_check", answers=[4])
    with pytest.raises(KeyError) as raised:
        scan_one("Zephrant Green", 3, casino != "Stake_us", casino)
    assert raised.value.args == ("Zephrant Green",)
    assert recorded(table) == expected_calls(steps, casino, "Zephrant Green")


# === scan_n_numbers_all_even_bets =======================================================

@pytest.mark.parametrize("scan_times, history, expected", [
    (3, [2, 4, 6], "Zephrant Red"),  # red 0, black 3, even 3, odd 0, low 3, high 0
    (1, [5], "Zephrant Black"),  # red, odd and low hit
    (3, [0, 0, 0], "Zephrant Red"),  # zeros on the table are not widened: nothing hit
    # Priority when several chances are missing: red, black, even, odd, low, high.
    (2, [2, 4], "Zephrant Red"),
    (2, [1, 11], "Zephrant Even"),
    (2, [2, 12], "Zephrant Odd"),
    (2, [19, 20], "Zephrant Low"),
    (2, [1, 2], "Zephrant High"),
    (2, [0, 1], "Zephrant Black"),
    (2, [0.0, 36.0], "Zephrant Black"),
])
def test_all_chances_scan_first_pass_names_the_first_chance_missing(table, scan_times, history, expected):
    table.answer("result_check", answers=history)
    assert scan_all(scan_times, True) == expected
    assert recorded(table) == expected_calls(["save", "open", *range(1, scan_times + 1)])


def test_all_chances_scan_waits_while_every_chance_is_hit(table):
    # 1 and 20 hit all six; after 9 the window [20, 9] still does; after 13 it is [9, 13]: no even.
    table.answer("result_check", answers=[1, 20, 9, 13])
    assert scan_all(2, True) == "Zephrant Even"
    assert recorded(table) == expected_calls(["save", "open", 1, 2, *WAIT, 1, *WAIT, 1])


def test_all_chances_scan_window_mixes_back_scanned_and_new_results(table):
    # The table shows 1, 20, 20 (newest first), kept in that order; the next spin's 22 makes the
    # window [20, 20, 22], which has no red (the three latest spins, 20, 1, 22, would have).
    table.answer("result_check", answers=[1, 20, 20, 22])
    assert scan_all(3, True) == "Zephrant Red"
    assert recorded(table) == expected_calls(["save", "open", 1, 2, 3, *WAIT, 1])


def test_all_chances_scan_without_just_start_collects_from_the_latest_result(table):
    # Windows [2], then [2, 3], [2, 3, 4]: checked only once three results are in.
    table.answer("result_check", answers=[2, 3, 4, 6])
    table.answer("is_there_a_difference", True)  # changes nothing away from "Stake_us"
    assert scan_all(3, False) == "Zephrant High"
    assert recorded(table) == expected_calls(["save", "open", 1, *WAIT, 1, *WAIT, 1])


def test_all_chances_scan_widens_a_window_of_zeros_and_keeps_it_wide(table):
    # scan_times 2: [0] is short; [0, 0] widens to 4; [0, 0, 3] is short of 4; [0, 0, 3, 0] has no
    # black. Had the window stayed at 2, [3, 0] would have been checked a pass earlier.
    table.answer("result_check", answers=[0, 0, 3, 0])
    assert scan_all(2, False) == "Zephrant Black"
    assert recorded(table) == expected_calls(["save", "open", 1, *WAIT, 1, *WAIT, 1, *WAIT, 1])


@pytest.mark.parametrize("just_start, differences, results, expected, steps", [
    # scan_times 1, first result 0: the window [0] widens to 2 and is short; [0, 5] is checked.
    (True, [False, True], [0, 5], "Zephrant Black", ["save", "open", 1, "close", "open", "save", 1]),
    # Two zeros in a row widen the window to 4; nothing is checked before four results are in.
    (True, [True] * 4, [0, 0, 7, 8], "Zephrant High",
     ["save", "open", "save", 1, "close", "open", "save", 1, "close", "open", "save", 1, "close",
      "open", "save", 1]),
    # Without just_start nothing is read until a difference is seen.
    (False, [None, 0, "new"], [14], "Zephrant Black",
     ["save", "open", "close", "open", "close", "open", "save", 1]),
])
def test_all_chances_scan_on_stake_us(table, just_start, differences, results, expected, steps):
    table.answer("is_there_a_difference", answers=differences)
    table.answer("result_check", answers=results)
    assert scan_all(1, just_start, "Stake_us") == expected
    assert recorded(table) == expected_calls(steps, "Stake_us")


def test_all_chances_scan_by_keyword(table):
    table.answer("result_check", answers=[5])
    answer = Quorvane.scan_n_numbers_all_even_bets(just_start=True, scan_times=1, version=VERSION,
                                                   initial_balance=INITIAL_BALANCE, balance=BALANCE,
                                                   currency=CURRENCY, table=TABLE, casino=CASINO)
    assert answer == "Zephrant Black"


# === what both scans share ==============================================================

SCANS = {
    "number scan": lambda scan_times, just_start: scan_one("Zephrant Red", scan_times, just_start),
    "all-chances scan": lambda scan_times, just_start: scan_all(scan_times, just_start),
}


@pytest.mark.parametrize("scan", SCANS.values(), ids=SCANS)
@pytest.mark.parametrize("scan_times", [3.0, "3", None])
def test_a_scan_times_that_is_no_integer_fails_before_the_table_is_read(table, scan, scan_times):
    with pytest.raises(TypeError):
        scan(scan_times, True)
    assert [call.service for call in table.calls] == ["save_last_results", "can_I_bet", "is_there_a_difference"]


@pytest.mark.parametrize("scan", SCANS.values(), ids=SCANS)
def test_an_empty_chip_list_is_a_value_error_before_any_click(table, scan):
    table.answer("get_base_units", [])
    table.answer("result_check", answers=[1])  # red, and a window of one of two: both scans wait
    with pytest.raises(ValueError, match="empty"):
        scan(2, False)
    assert table.services()[-1] == "get_base_units"


@pytest.mark.parametrize("scan", SCANS.values(), ids=SCANS)
def test_a_host_error_passes_through_and_leaves_the_chip_on_the_table(table, scan):
    failure = RuntimeError("connection lost")

    def fail(*args):
        raise failure

    table.answer("click_on_black", using=fail)
    table.answer("result_check", answers=[1])
    with pytest.raises(RuntimeError) as raised:
        scan(2, False)
    assert raised.value is failure
    assert table.services()[-2:] == ["click_at_base_unit", "click_on_black"]


class EndOfTest(Exception):
    pass


@pytest.mark.parametrize("scan", SCANS.values(), ids=SCANS)
def test_builtins_and_the_clock_are_looked_up_at_each_call(table, scan, monkeypatch):
    # range and min are read like the module's globals, the clock from the module's `time`.
    monkeypatch.setattr(Quorvane, "range", lambda start, stop: [2], raising=False)
    monkeypatch.setattr(Quorvane, "min", lambda units: "smallest", raising=False)
    table.answer("result_check", answers=[5])  # red, and a window of one of two: both scans wait

    def end_of_test(*args):
        raise EndOfTest

    table.answer("bet_time_closed", using=end_of_test)
    with pytest.raises(EndOfTest):
        scan(2, True)
    assert table.called("result_check")[0].args == (CASINO, TABLE, 2)
    assert table.called("click_at_base_unit")[0].args[3] == "smallest"
    assert table.called("time.sleep")


# === reference leaks ====================================================================

@pytest.fixture
def quiet_table(monkeypatch):
    """A host that keeps no record (the recording host would grow with every call) and a clock
    that does not sleep; its spins come round in a cycle that ends every scan within a few passes."""
    spins = itertools.cycle([1, 0, 20, 9, 13, 2, 4])
    differences = itertools.cycle([True, False])
    quiet = types.SimpleNamespace(
        result_check=lambda casino, table, k: next(spins),
        is_there_a_difference=lambda casino, table: next(differences),
        get_base_units=lambda casino, table, currency: list(CHIPS),  # a new object: a leak of it shows
        **{name: lambda *args: None for name in ("save_last_results", "can_I_bet", "bet_time_closed",
                                                 "click_at_base_unit", "click_on_black", "click_at_undo")})
    monkeypatch.setattr(Quorvane, "Spinwright", quiet)
    monkeypatch.setattr(Quorvane, "time", types.SimpleNamespace(sleep=lambda seconds: None))
    return quiet


def test_scans_do_not_leak(assert_no_leak, quiet_table):
    actions = [
        lambda: scan_one("Zephrant Red", 2, True),
        lambda: scan_one("Zephrant Odd", 2, False),
        lambda: scan_one("Zephrant High", 2, True, "Stake_us"),
        lambda: scan_one("Zephrant Green", 2, True),
        lambda: scan_one("Zephrant Red", 2.0, True),
        lambda: scan_all(2, True),
        lambda: scan_all(3, False),
        lambda: scan_all(1, True, "Stake_us"),
        lambda: scan_all("2", True),
        lambda: Quorvane.scan_n_numbers(CASINO, TABLE),
        lambda: Quorvane.scan_n_numbers_all_even_bets(CASINO, TABLE, scan_times=1),
    ]
    for action in actions:
        assert_no_leak(action, repeat=300)
    quiet_table.get_base_units = lambda casino, table, currency: []
    assert_no_leak(lambda: scan_one("Zephrant Red", 2, False), repeat=300)
    assert_no_leak(lambda: scan_all(2, False), repeat=300)
