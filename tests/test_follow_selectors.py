"""The follow selectors: bet_on_last_color, bet_on_last_range and bet_on_last_parity."""

import itertools
import types

import pytest

import Quorvane

CASINO, TABLE = "Evolution", "Lightning Roulette"

RED = [1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36]
BLACK = [2, 4, 6, 8, 10, 11, 13, 15, 17, 20, 22, 24, 26, 28, 29, 31, 33, 35]
LOW, HIGH = list(range(1, 19)), list(range(19, 37))
EVEN, ODD = list(range(2, 37, 2)), list(range(1, 36, 2))

# What each selector plays for a result on its first and on its second chance.
CHOICES = {
    "bet_on_last_color": {"first": ("click_on_red", RED, "Zephrant Red"),
                          "second": ("click_on_black", BLACK, "Zephrant Black")},
    "bet_on_last_range": {"first": ("click_on_first_half", LOW, "Zephrant Low"),
                          "second": ("click_on_second_half", HIGH, "Zephrant High")},
    "bet_on_last_parity": {"first": ("click_on_even", EVEN, "Zephrant Even"),
                           "second": ("click_on_odd", ODD, "Zephrant Odd")},
}
SELECTORS = list(CHOICES)


def select(selector, casino, just_start, result, results):
    return getattr(Quorvane, selector)(casino, TABLE, just_start, result, results)


def recorded(host):
    """The calls the table saw; every position read is an int."""
    assert all(type(call.args[2]) is int for call in host.called("result_check"))
    return [(call.service, call.args) for call in host.calls]


def read(position, casino=CASINO):
    return ("result_check", (casino, TABLE, position))


def assert_played(answer, host, casino, choice, calls_before=()):
    click, numbers, option = choice
    assert answer == (numbers, option)
    assert type(answer) is tuple and type(answer[0]) is list
    assert recorded(host) == [*calls_before, (click, (casino, TABLE))]


# --- the passed result -----------------------------------------------------------------

@pytest.mark.parametrize("casino", [CASINO, "Stake_us"])
@pytest.mark.parametrize("selector, result, chance", [
    ("bet_on_last_color", 32, "first"),
    ("bet_on_last_color", 17, "second"),
    ("bet_on_last_color", 19.0, "first"),
    ("bet_on_last_color", True, "first"),  # True == 1, a red number
    ("bet_on_last_range", 18, "first"),
    ("bet_on_last_range", 19, "second"),
    ("bet_on_last_parity", 36, "first"),
    ("bet_on_last_parity", 35, "second"),
])
def test_bets_the_chance_of_the_passed_result(host, casino, selector, result, chance):
    results = [4, 0]
    answer = select(selector, casino, False, result, results)
    assert_played(answer, host, casino, CHOICES[selector][chance])
    assert results == [4, 0]


@pytest.mark.parametrize("casino", [CASINO, "Stake_us"])
@pytest.mark.parametrize("selector", SELECTORS)
@pytest.mark.parametrize("result", [37, -1, 0.5, None, "5", [5]])
def test_a_result_on_no_chance_plays_nothing(host, casino, selector, result):
    results = [9]
    assert select(selector, casino, False, result, results) is None
    assert host.calls == []
    assert results == [9]


@pytest.mark.parametrize("just_start, reads", [
    (True, True), (1, True), (1.0, True),
    (False, False), (0, False), (2, False), ("True", False), (None, False),
])
def test_only_a_just_start_equal_to_true_reads_the_table(host, just_start, reads):
    host.answer("result_check", 17)
    answer = select("bet_on_last_color", CASINO, just_start, 32, [])
    if reads:
        assert_played(answer, host, CASINO, CHOICES["bet_on_last_color"]["second"], [read(1)])
    else:
        assert_played(answer, host, CASINO, CHOICES["bet_on_last_color"]["first"])


def test_every_call_returns_new_lists(host):
    first = select("bet_on_last_parity", CASINO, False, 2, [])
    first[0].clear()
    second = select("bet_on_last_parity", CASINO, False, 2, [])
    assert second[0] == EVEN and second[0] is not first[0]


def test_arguments_by_keyword(host):
    answer = Quorvane.bet_on_last_range(results=[], result=7, just_start=False, table=TABLE, casino=CASINO)
    assert_played(answer, host, CASINO, CHOICES["bet_on_last_range"]["first"])


# --- walking back over zeros on a casino that shows its history ------------------------

@pytest.mark.parametrize("selector, just_start, result, history, reads, chance", [
    # The passed zero is position 1: the walk starts at position 2.
    ("bet_on_last_color", False, 0, [0, 0, 0, 17], [2, 3, 4], "second"),
    ("bet_on_last_color", False, 0.0, [0, 5], [2], "first"),
    ("bet_on_last_range", False, 0, [0, 19], [2], "second"),
    ("bet_on_last_parity", False, 0, [0, 0, 6], [2, 3], "first"),
    # A new run reads the table itself from position 1, ignoring the passed result.
    ("bet_on_last_color", True, 17, [0, 0, 5], [1, 2, 3], "first"),
    ("bet_on_last_color", True, 0, [14], [1], "first"),
    ("bet_on_last_range", True, 0, [0, 0.0, 30], [1, 2, 3], "second"),
    ("bet_on_last_parity", True, 2, [0, 11], [1, 2], "second"),
])
def test_zero_walk_on_the_table_history(host, selector, just_start, result, history, reads, chance):
    host.answer("result_check", using=lambda casino, table, k: history[k - 1])
    results = [3]
    answer = select(selector, CASINO, just_start, result, results)
    assert_played(answer, host, CASINO, CHOICES[selector][chance], [read(k) for k in reads])
    assert results == [3]


@pytest.mark.parametrize("just_start, result, history, reads", [
    (False, 0, [0, 37], [2]),
    (True, 5, [None], [1]),
    (True, 5, [0, 0, 99], [1, 2, 3]),
])
def test_zero_walk_ending_on_no_chance_plays_nothing(host, just_start, result, history, reads):
    host.answer("result_check", using=lambda casino, table, k: history[k - 1])
    assert select("bet_on_last_color", CASINO, just_start, result, []) is None
    assert recorded(host) == [read(k) for k in reads]


# --- "Stake_us": the history is the run's own `results` --------------------------------

@pytest.mark.parametrize("selector, results, after, chance", [
    ("bet_on_last_color", [9, 0], [9, 0, 0], "first"),
    ("bet_on_last_color", [26], [26, 0], "second"),
    ("bet_on_last_range", [4, 0.0, 0], [4, 0.0, 0, 0], "first"),
    ("bet_on_last_parity", [7, 0, 12, 0], [7, 0, 12, 0, 0], "first"),
])
def test_stake_us_zero_plays_the_last_nonzero_entry_of_results(host, selector, results, after, chance):
    answer = select(selector, "Stake_us", False, 0, results)
    assert_played(answer, host, "Stake_us", CHOICES[selector][chance])
    assert results == after


@pytest.mark.parametrize("results, after", [
    ([], [0]),  # nothing older to follow
    ([0, 0], [0, 0, 0]),
    ([37, 0], [37, 0, 0]),  # the entry found is on no chance
])
def test_stake_us_zero_without_a_chance_to_follow_plays_nothing(host, results, after):
    # With no older nonzero entry the look-back ends without a chance: None, not an IndexError.
    assert select("bet_on_last_color", "Stake_us", False, 0, results) is None
    assert host.calls == []
    assert results == after


def test_stake_us_new_run_with_a_nonzero_latest_result(host):
    host.answer("result_check", answers=[5])
    results = [30]
    answer = select("bet_on_last_parity", "Stake_us", True, 0, results)
    assert_played(answer, host, "Stake_us", CHOICES["bet_on_last_parity"]["second"], [read(1, "Stake_us")])
    assert results == [30, 5]


def test_stake_us_new_run_waits_through_zeros_one_spin_at_a_time(host):
    host.answer("result_check", answers=[0, 0, 26])
    host.answer("bet_time_closed", answers=[False, True, True, True])
    host.answer("can_I_bet", answers=[0, "open", True])
    results = [1]
    answer = select("bet_on_last_color", "Stake_us", True, 32, results)
    closed, can_bet = ("bet_time_closed", ("Stake_us", TABLE)), ("can_I_bet", ("Stake_us", TABLE))
    assert_played(answer, host, "Stake_us", CHOICES["bet_on_last_color"]["second"], [
        read(1, "Stake_us"),
        closed,  # falsy: can_I_bet is not asked
        closed, can_bet,  # falsy: nothing read
        closed, can_bet, read(1, "Stake_us"),
        closed, can_bet, read(1, "Stake_us"),
    ])
    assert results == [1, 0, 0, 26]


# --- errors ----------------------------------------------------------------------------

def test_stake_us_results_must_be_a_list(host):
    with pytest.raises(AttributeError, match="'tuple' object has no attribute 'append'"):
        select("bet_on_last_color", "Stake_us", False, 0, (9,))
    assert host.calls == []


def test_host_errors_pass_through_and_results_keep_what_was_read(host):
    failure = RuntimeError("table lost")

    def result_check(casino, table, k):
        if host.called("bet_time_closed"):
            raise failure
        return 0

    host.answer("result_check", using=result_check)
    host.answer("bet_time_closed", True)
    host.answer("can_I_bet", True)
    results = []
    with pytest.raises(RuntimeError) as raised:
        select("bet_on_last_range", "Stake_us", True, 0, results)
    assert raised.value is failure
    assert results == [0]
    assert not host.called("click_on_first_half") and not host.called("click_on_second_half")


def test_a_failing_click_passes_through(host):
    host.answer("click_on_even", using=lambda casino, table: 1 / 0)
    with pytest.raises(ZeroDivisionError):
        select("bet_on_last_parity", CASINO, False, 8, [])


def test_services_are_looked_up_at_each_call(host, monkeypatch):
    clicked = []
    select("bet_on_last_color", CASINO, False, 1, [])
    monkeypatch.setattr(host.spinwright, "click_on_red", lambda casino, table: clicked.append(casino))
    select("bet_on_last_color", CASINO, False, 1, [])
    assert len(host.called("click_on_red")) == 1 and clicked == [CASINO]


# --- reference leaks -------------------------------------------------------------------

@pytest.mark.parametrize("selector", SELECTORS)
def test_selectors_do_not_leak(assert_no_leak, monkeypatch, selector):
    spins = itertools.cycle([0, 0, 17])
    host = types.SimpleNamespace(result_check=lambda casino, table, k: next(spins),
                                 bet_time_closed=lambda casino, table: True,
                                 can_I_bet=lambda casino, table: True)
    for click in ("red", "black", "even", "odd", "first_half", "second_half"):
        setattr(host, f"click_on_{click}", lambda casino, table: None)
    monkeypatch.setattr(Quorvane, "Spinwright", host)
    function = getattr(Quorvane, selector)
    actions = [
        lambda: function(CASINO, TABLE, False, 32, []),
        lambda: function(CASINO, TABLE, True, 0, []),
        lambda: function(CASINO, TABLE, False, 0, []),
        lambda: function(CASINO, TABLE, False, 37, []),
        lambda: function("Stake_us", TABLE, False, 0, [9, 0]),
        lambda: function("Stake_us", TABLE, False, 0, []),
        lambda: function("Stake_us", TABLE, True, 0, []),
        lambda: function("Stake_us", TABLE, False, 0, (9,)),
        lambda: function(CASINO, TABLE, False, 32),
    ]
    for action in actions:
        assert_no_leak(action, repeat=300)
