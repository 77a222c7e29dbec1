"""The offline estimators: one simulated play, the estimate over 10000 plays, the base-unit search.

The plain-Python rendering in bench/python_estimators.py is the reference: with the same seed
and the same host, `Quorvane` must give the same answers, make the same `fibonacci` calls and
leave the shared generator in the same state.
"""

import importlib.util
import math
import random
import signal
import types
from decimal import Decimal
from fractions import Fraction
from pathlib import Path

import pytest

import Quorvane

RENDERING_PATH = Path(__file__).resolve().parent.parent / "bench" / "python_estimators.py"
RED = {1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36}


def fibonacci(step):
    a, b = 1, 1
    for _ in range(step):
        a, b = b, a + b
    return a


@pytest.fixture(autouse=True)
def keep_random_state():
    """Tests seed the shared generator; the next test finds it as it was."""
    state = random.getstate()
    yield
    random.setstate(state)


@pytest.fixture
def rendering(host, monkeypatch):
    """The plain-Python rendering, bound to the same recording host as `Quorvane`."""
    found = importlib.util.spec_from_file_location("python_estimators", RENDERING_PATH)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    module.Spinwright = host.spinwright
    host.answer("fibonacci", using=fibonacci)
    return module


@pytest.fixture
def wheel(monkeypatch):
    """Scripts the results: `wheel(1, 2, ...)` makes `Quorvane.random.choice` (and the
    rendering's) return them in order; `wheel.sequences` holds what each draw was given."""

    class ScriptedWheel:
        def __init__(self):
            self.results, self.sequences = [], []

        def __call__(self, *results):
            self.results = list(results)
            return self

        def choice(self, sequence):
            self.sequences.append(sequence)
            assert self.results, "the wheel was spun more often than scripted"
            return self.results.pop(0)

    scripted = ScriptedWheel()
    monkeypatch.setattr(Quorvane, "random", types.SimpleNamespace(choice=scripted.choice))
    return scripted


def fibonacci_steps(host):
    return [call.args for call in host.called("fibonacci")]


def outcomes_of(function, args, plays, seed):
    """`plays` calls after random.seed(seed): what each returned (or the error that ended them)
    and the generator's state afterwards."""
    random.seed(seed)
    outcomes = []
    for _ in range(plays):
        try:
            outcomes.append(function(*args))
        except Exception as error:  # the error is part of what must agree
            outcomes.append((type(error), str(error)))
            break
    return outcomes, random.getstate()


# --- identity with the plain-Python rendering ---------------------------------------------

PLAY_SETTINGS = [
    pytest.param((1, 100, 20, 50), id="ints"),
    pytest.param((0.5, 100, 50, 100), id="half unit"),
    pytest.param((2, 500, 100, 300), id="large balance"),
    pytest.param((0.1, 10.555, 2.005, 5.125), id="settings on half cents"),
    pytest.param((0.05, 20.0, 1.5, 4), id="small float unit"),
    pytest.param((True, 10, 3, 5), id="bool unit"),
    pytest.param((3, 2 ** 60 + 1, 7, 20), id="ints beyond 2**53"),
    pytest.param((2 ** 52 + 1, 2 ** 55, 2 ** 53, 2 ** 54), id="int stakes beyond 2**53"),
    pytest.param((3, -2 ** 63, 7, 20), id="balance of the smallest 64-bit int"),
    pytest.param((3, 2 ** 63 - 1, 2 ** 63, 20), id="balance of the largest 64-bit int"),
    pytest.param((Decimal("0.5"), Decimal("100.005"), Decimal("10"), Decimal("20")), id="decimals"),
    pytest.param((Fraction(1, 3), 50, Fraction(10, 3), 20), id="fractions"),
    pytest.param((1, math.inf, 20, 50), id="infinite balance"),
    pytest.param((1, 100, math.inf, 5), id="infinite goal"),
    pytest.param((0.5, 100, 20, 50.0 + 2 ** -40), id="limit off the cent grid"),
]


@pytest.mark.parametrize("settings", PLAY_SETTINGS)
@pytest.mark.parametrize("seed", [1, 2024])
def test_plays_match_the_python_rendering(host, rendering, settings, seed):
    expected = outcomes_of(rendering.Quorvane_Simulator, settings, 150, seed)
    expected_calls = list(host.calls)
    host.calls.clear()
    assert outcomes_of(Quorvane.Quorvane_Simulator, settings, 150, seed) == expected
    assert host.calls == expected_calls


@pytest.mark.parametrize("multipliers", [
    pytest.param(lambda step: 1.5 ** step, id="float multipliers"),
    pytest.param(lambda step: fibonacci(step) * 2 ** 60, id="int multipliers beyond 2**53"),
    pytest.param(lambda step: Decimal(fibonacci(step)), id="decimal multipliers"),
    pytest.param(lambda step: fibonacci(step) if step < 3 else float(fibonacci(step)), id="int then float"),
    pytest.param(lambda step: fibonacci(step) if step < 4 else 1 / 0, id="failing at step 4"),
])
def test_plays_match_the_python_rendering_for_any_multiplier(host, rendering, multipliers):
    host.answer("fibonacci", using=multipliers)
    for settings in [(1, 100, 20, 50), (0.25, 30.5, 5, 10.75)]:
        expected = outcomes_of(rendering.Quorvane_Simulator, settings, 100, 7)
        assert outcomes_of(Quorvane.Quorvane_Simulator, settings, 100, 7) == expected


@pytest.mark.parametrize("settings", [
    pytest.param((5, 20, 5, 10), id="short plays"),
    pytest.param((0.5, 10, 1, 2.5), id="short plays, float unit"),
])
def test_estimate_matches_the_python_rendering(host, rendering, settings):
    expected = outcomes_of(rendering.Quorvane_Percentage, settings + ("user", True), 1, 3)
    assert outcomes_of(Quorvane.Quorvane_Percentage, settings + ("user", True), 1, 3) == expected
    assert 0.0 < expected[0][0] < 100.0


def test_search_matches_the_python_rendering(host, rendering):
    host.answer("get_base_units", [25, 5, 0, 2.5, 10])
    args = ("casino", "table", "EUR", 20, 5, 10, "user")
    expected = outcomes_of(rendering.Quorvane_Optimal_Base_Unit, args, 1, 5)
    expected_calls = list(host.calls)
    host.calls.clear()
    assert outcomes_of(Quorvane.Quorvane_Optimal_Base_Unit, args, 1, 5) == expected
    assert host.calls == expected_calls


def test_a_fibonacci_that_draws_from_the_shared_generator_shares_its_sequence(host, rendering):
    host.answer("fibonacci", using=lambda step: fibonacci(step) + random.random() / 4)
    expected = outcomes_of(rendering.Quorvane_Simulator, (0.5, 50, 10, 20), 100, 9)
    assert outcomes_of(Quorvane.Quorvane_Simulator, (0.5, 50, 10, 20), 100, 9) == expected


class CountingRandom(random.Random):
    """A generator whose getrandbits is its own: every draw must go through it."""

    def getrandbits(self, k):
        self.calls = getattr(self, "calls", 0) + 1
        return super().getrandbits(k)


def replace_choice_on_instance(generator):
    generator._randbelow = lambda n: 36
    return generator


@pytest.mark.parametrize("make_generator", [
    pytest.param(lambda: random.Random(4), id="another stock generator"),
    pytest.param(lambda: type("Plain", (random.Random,), {})(4), id="subclass replacing nothing"),
    pytest.param(lambda: CountingRandom(4), id="subclass with its own getrandbits"),
    pytest.param(lambda: replace_choice_on_instance(random.Random(4)), id="instance attribute"),
])
def test_draws_come_from_the_generator_behind_choice(host, rendering, monkeypatch, make_generator):
    results = []
    for module in (rendering, Quorvane):
        generator = make_generator()
        monkeypatch.setattr(module, "random", types.SimpleNamespace(choice=generator.choice))
        outcome = outcomes_of(module.Quorvane_Simulator, (1, 30, 5, 10), 50, 1)
        results.append((outcome, generator.getstate(), getattr(generator, "calls", None)))
    assert results[1] == results[0]


# --- one play, step by step ------------------------------------------------------------------

@pytest.mark.parametrize("settings, results, outcome, steps", [
    pytest.param((1, 100, 1, 50), [1], "yes", [0], id="a: red at step 0 pays twice the unit"),
    pytest.param((1, 100, 2, 50), [2, 3, 5, 1], "yes", [0, 1, 1, 1, 1, 0],
                 id="b, c, e: black, red at step 1, dozen win"),
    pytest.param((1, 100, 1, 6), [2, 3, 0, 1, 30], "no", [0, 1, 1, 1, 2, 2, 2, 3],
                 id="d: zero and dozen 3 lose the dozens and climb"),
    pytest.param((0.1, 100, 1, 50), [1] * 10, "yes", [0] * 10, id="ten red wins of 0.1"),
    pytest.param((1, 100, 1, 0.99), [], "no", [0], id="loss limit below the first stake"),
    pytest.param((1, 100, 0, 50), [], "yes", [], id="goal of 0"),
    pytest.param((1, 100, -5, -5), [], "yes", [], id="negative goal and loss limit"),
])
def test_scripted_play(host, wheel, settings, results, outcome, steps):
    host.answer("fibonacci", using=fibonacci)
    wheel(*results)
    assert Quorvane.Quorvane_Simulator(*settings) == outcome
    assert fibonacci_steps(host) == [(step,) for step in steps]
    assert wheel.results == []
    assert all(sequence == range(37) for sequence in wheel.sequences)
    assert all(type(step) is int for (step,) in fibonacci_steps(host))


def test_red_at_a_higher_step_moves_to_the_dozens_at_twice_the_stake(host, wheel):
    # Two blacks: step 2 and a balance of 98 - 2 = 96; red pays 2 x 1 x fibonacci(2) = 4, so 100.
    # The dozens carry 2 x 1 x fibonacci(2) = 4 (96 stays within the limit of 94); the zero loses
    # them and climbs to step 3, whose red stake of 3 would pass the limit.
    multipliers = {0: 1, 1: 1, 2: 2, 3: 3}
    host.answer("fibonacci", using=multipliers.__getitem__)
    wheel(2, 4, 1, 0)
    assert Quorvane.Quorvane_Simulator(1, 100, 10, 6) == "no"
    assert fibonacci_steps(host) == [(0,), (1,), (2,), (2,), (2,), (3,)]


@pytest.mark.parametrize("result, step_after", [
    pytest.param(0, 1, id="zero"), pytest.param(2, 1, id="black"), pytest.param(36, 0, id="red 36"),
    pytest.param(True, 0, id="True counts as 1, red"), pytest.param(1.0, 0, id="1.0 equals red 1"),
    pytest.param("1", 1, id="a text is no number"), pytest.param(37, 1, id="off the wheel"),
])
def test_a_replaced_choice_may_give_any_object(host, wheel, result, step_after):
    host.answer("fibonacci", answers=[1, 100])  # the first stake, then one beyond the loss limit
    wheel(result)
    assert Quorvane.Quorvane_Simulator(1, 100, 5, 50) == "no"
    assert fibonacci_steps(host) == [(0,), (step_after,)]


def test_a_random_binding_replaced_during_a_play_takes_effect_at_the_next_spin(host, monkeypatch):
    black, red = (types.SimpleNamespace(choice=lambda sequence, number=number: number) for number in (2, 1))
    monkeypatch.setattr(Quorvane, "random", black)
    calls = []

    def fibonacci_that_replaces_the_wheel(step):
        calls.append(step)
        if len(calls) > 1:  # once the first spin has been made
            monkeypatch.setattr(Quorvane, "random", red)
        return 1

    host.answer("fibonacci", using=fibonacci_that_replaces_the_wheel)
    # black; then reds: at step 1 (on to the dozens), on the dozens, and twice at step 0
    assert Quorvane.Quorvane_Simulator(1, 100, 3, 5) == "yes"
    assert calls == [0, 1, 1, 1, 1, 0, 0]


# --- faults mended, errors ---------------------------------------------------------------------

@pytest.mark.parametrize("settings, message", [
    pytest.param((0, 100, 20, 50), "base_unit must be greater than 0, got 0", id="unit 0"),
    pytest.param((-0.5, 100, 20, 50), "base_unit must be greater than 0, got -0.5", id="negative unit"),
    pytest.param((-2 ** 63, 100, 20, 50), "base_unit must be greater than 0, got -9223372036854775808",
                 id="unit of the smallest 64-bit int"),
    pytest.param((Decimal(0), 100, 20, 50), "base_unit must be greater than 0, got Decimal('0')", id="decimal 0"),
    pytest.param((1, 100, 20, -5), "max_loss must not be negative, got -5", id="negative loss limit"),
    pytest.param((1, 100, 20, -0.006), "max_loss must not be negative, got -0.006", id="rounds below 0"),
    pytest.param((1, math.nan, 20, 50), "no bet can be placed with initial_balance nan, goal 20 and max_loss 50",
                 id="balance not a number"),
    pytest.param((1, 100, 20, math.nan), "no bet can be placed with initial_balance 100, goal 20 and max_loss nan",
                 id="loss limit not a number"),
])
def test_settings_that_cannot_be_played(host, rendering, settings, message):
    with pytest.raises(ValueError) as raised:
        Quorvane.Quorvane_Simulator(*settings)
    assert str(raised.value) == message
    assert host.calls == []
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
        rendering.Quorvane_Simulator(*settings)


@pytest.mark.parametrize("multipliers, message", [
    pytest.param([1, 0], "Spinwright.fibonacci(1) returned 0, but a stake multiplier must be greater than 0",
                 id="zero"),
    pytest.param([-1], "Spinwright.fibonacci(0) returned -1, but a stake multiplier must be greater than 0",
                 id="negative"),
    pytest.param([1, -0.5], "Spinwright.fibonacci(1) returned -0.5, but a stake multiplier must be greater than 0",
                 id="negative float"),
])
def test_a_multiplier_of_zero_or_less_ends_the_play(host, wheel, multipliers, message):
    host.answer("fibonacci", answers=multipliers)
    wheel(2)
    with pytest.raises(ValueError) as raised:
        Quorvane.Quorvane_Simulator(1, 100, 20, 50)
    assert str(raised.value) == message


@pytest.mark.parametrize("settings, error", [
    pytest.param(("1", 100, 20, 50), TypeError, id="text unit"),
    pytest.param((1, "100", 20, 50), TypeError, id="text balance"),
    pytest.param((1, 100, None, 50), TypeError, id="None goal"),
    pytest.param((0.5, Decimal(100), 20, 50), TypeError, id="decimal balance with float stakes"),
])
def test_arguments_that_are_not_numbers_fail_as_in_python(host, rendering, settings, error):
    with pytest.raises(error) as expected:
        rendering.Quorvane_Simulator(*settings)
    with pytest.raises(error) as raised:
        Quorvane.Quorvane_Simulator(*settings)
    assert str(raised.value) == str(expected.value)


def test_errors_of_the_host_pass_through(host):
    host.answer("fibonacci", using=lambda step: 1 / 0)
    with pytest.raises(ZeroDivisionError):
        Quorvane.Quorvane_Simulator(1, 100, 20, 50)


def test_a_missing_random_binding_is_a_name_error(host, monkeypatch):
    host.answer("fibonacci", 1)
    monkeypatch.delattr(Quorvane, "random")
    with pytest.raises(NameError, match="name 'random' is not defined"):
        Quorvane.Quorvane_Simulator(1, 100, 20, 50)


def test_the_same_seed_gives_the_same_plays(host):
    host.answer("fibonacci", using=fibonacci)
    first = outcomes_of(Quorvane.Quorvane_Simulator, (1, 100, 20, 50), 100, 42)
    assert outcomes_of(Quorvane.Quorvane_Simulator, (1, 100, 20, 50), 100, 42) == first
    assert set(first[0]) == {"yes", "no"}


# --- the estimate --------------------------------------------------------------------------------

@pytest.mark.parametrize("settings, expected", [
    pytest.param((1, 100, 0, 50), 100.0, id="goal 0: every play at the goal"),
    pytest.param((1, 100, 20, 0.5), 0.0, id="loss limit below the first stake"),
])
def test_estimates_without_a_spin(host, wheel, settings, expected):
    host.answer("fibonacci", 1)
    assert Quorvane.Quorvane_Percentage(*settings, "user", True) == expected
    assert wheel.sequences == []


@pytest.mark.parametrize("already_checked, printed", [
    pytest.param((), True, id="omitted"), pytest.param((False,), True, id="False"),
    pytest.param((0,), True, id="0"), pytest.param(("",), True, id="empty text"),
    pytest.param((None,), True, id="None"), pytest.param((True,), False, id="True"),
    pytest.param(("yes",), False, id="a text"),
])
def test_estimate_prints_its_line_unless_already_checked(host, capsys, already_checked, printed):
    assert Quorvane.Quorvane_Percentage(1, 100, 0, 50, "user", *already_checked) == 100.0
    line = "Please wait while calculating the probability ...\n"
    assert capsys.readouterr().out == (line if printed else "")


def test_estimate_prints_before_the_first_play(host, monkeypatch):
    monkeypatch.setattr(Quorvane, "print", lambda *args: host.record("print", args, {}), raising=False)
    host.answer("fibonacci", using=fibonacci)
    Quorvane.Quorvane_Percentage(1, 100, 1, 0.5, "user")
    assert host.services()[:2] == ["print", "fibonacci"]
    assert host.services().count("print") == 1


def test_estimate_calls_a_replaced_simulator_for_every_play(host, monkeypatch):
    received, answers = [], ["yes", "no", None, "yes ", b"yes", "yes", 1]

    def simulator(*args):
        received.append(args)
        return answers[(len(received) - 1) % len(answers)]

    monkeypatch.setattr(Quorvane, "Quorvane_Simulator", simulator)
    estimate = Quorvane.Quorvane_Percentage(0.5, 100, 20, 50, "user", True)
    assert received == [(0.5, 100, 20, 50)] * 10000
    plays_at_goal = 2 * (10000 // 7) + 1  # answers 0 and 5 of every 7 are "yes"; 10000 = 7 x 1428 + 4
    assert estimate == plays_at_goal * 100 / 10000 == 28.57
    assert type(estimate) is float


def test_estimate_looks_the_simulator_up_for_every_play(host, monkeypatch):
    host.answer("fibonacci", 1)
    native = Quorvane.Quorvane_Simulator
    plays = []

    def simulator_then_native(*args):
        plays.append(args)
        if len(plays) == 2500:
            monkeypatch.setattr(Quorvane, "Quorvane_Simulator", native)
        return "no"

    monkeypatch.setattr(Quorvane, "Quorvane_Simulator", simulator_then_native)
    # goal 0: the native plays reach it at once, the replaced ones said "no"
    assert Quorvane.Quorvane_Percentage(1, 100, 0, 50, "user", True) == 75.0
    assert len(plays) == 2500


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="no interval timer to raise a signal with (Windows)")
def test_signal_handlers_run_during_a_native_estimate(monkeypatch):
    multipliers = [fibonacci(step) for step in range(100)]
    # A fibonacci of C code: the plays run no bytecode that would notice the signal.
    monkeypatch.setattr(Quorvane, "Spinwright", types.SimpleNamespace(fibonacci=multipliers.__getitem__))
    seen = []
    previous = signal.signal(signal.SIGALRM, lambda signum, frame: seen.append(random.getstate()))
    try:
        random.seed(1)
        before = random.getstate()
        signal.setitimer(signal.ITIMER_REAL, 0.005)  # the estimate takes far longer
        Quorvane.Quorvane_Percentage(0.5, 100, 50, 100, "user", True)
        after = random.getstate()
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert len(seen) == 1 and seen[0] not in (before, after)  # the handler ran between two plays


def test_an_error_in_a_play_ends_the_estimate_after_its_line(host, capsys):
    with pytest.raises(ValueError, match="max_loss must not be negative"):
        Quorvane.Quorvane_Percentage(1, 100, 20, -1, "user")
    assert capsys.readouterr().out == "Please wait while calculating the probability ...\n"


# --- the base-unit search -----------------------------------------------------------------------

def estimates_by_unit(table):
    """A replacement estimate: the percentage `table` gives each base unit."""
    calls = []

    def percentage(*args):
        calls.append(args)
        return table[args[0]]

    percentage.calls = calls
    return percentage


@pytest.mark.parametrize("chips, settings, table, expected, estimated", [
    pytest.param([1, 2, 5], (100, 20, 50), {1: 40.0, 2: 55.5, 5: 50.0}, (2, 55.5), [1, 2, 5], id="best"),
    pytest.param([1, 2, 5], (100, 20, 50), {1: 40.0, 2: 55.5, 5: 55.5}, (2, 55.5), [1, 2, 5], id="tie: the earlier"),
    pytest.param([50, 60], (100, 20, 50), {}, (50, 0.0), [], id="none fits: the first with 0.0"),
    pytest.param([50, 1], (100, 20, 50), {1: 0.0}, (50, 0.0), [1], id="a skipped chip before a 0.0 estimate"),
    pytest.param([20, 21], (100, 20, 50), {20: 1.0}, (20, 1.0), [20], id="equal to the goal"),
    pytest.param([30, 31], (30, 40, 50), {30: 1.0}, (30, 1.0), [30], id="equal to the balance"),
    pytest.param([10, 11], (100, 20, 10), {10: 1.0}, (10, 1.0), [10], id="equal to the loss limit"),
    pytest.param([0, -1, 0.5], (100, 20, 50), {0.5: 10.0}, (0.5, 10.0), [0.5], id="0 or less is not estimated"),
    pytest.param((0.5, 1), (100, 20, 50), {0.5: 10.0, 1: 9.0}, (0.5, 10.0), [0.5, 1], id="a tuple of chips"),
])
def test_search(host, monkeypatch, capsys, chips, settings, table, expected, estimated):
    host.answer("get_base_units", chips)
    percentage = estimates_by_unit(table)
    monkeypatch.setattr(Quorvane, "Quorvane_Percentage", percentage)
    result = Quorvane.Quorvane_Optimal_Base_Unit("casino", "table", "EUR", *settings, "user")
    assert result == expected and type(result) is tuple
    assert [args[0] for args in percentage.calls] == estimated
    assert all(args[1:] == (*settings, "user", True) for args in percentage.calls)
    assert host.calls == [("get_base_units", ("casino", "table", "EUR"), {})]
    assert capsys.readouterr().out == "Please wait while calculating the optimal base unit ...\n"


def test_search_over_no_chips_fails_as_max_does(host, capsys):
    host.answer("get_base_units", [])
    with pytest.raises(ValueError) as expected:
        max([])
    with pytest.raises(ValueError) as raised:
        Quorvane.Quorvane_Optimal_Base_Unit("casino", "table", "EUR", 100, 20, 50, "user")
    assert str(raised.value) == str(expected.value)
    assert capsys.readouterr().out == "Please wait while calculating the optimal base unit ...\n"


def test_search_runs_the_native_estimate_without_printing_it(host, capsys):
    host.answer("get_base_units", [1, 2])
    host.answer("fibonacci", 100)  # every first stake passes the loss limit
    assert Quorvane.Quorvane_Optimal_Base_Unit("casino", "table", "EUR", 100, 20, 50, "user") == (1, 0.0)
    assert capsys.readouterr().out == "Please wait while calculating the optimal base unit ...\n"
    assert len(host.called("fibonacci")) == 20000  # each play stops at the first bet test


# --- reference leaks -------------------------------------------------------------------------

@pytest.fixture
def quiet_host(monkeypatch):
    """A host that records nothing (the recording host's list would grow with every call)."""
    quiet = types.SimpleNamespace(fibonacci=fibonacci, get_base_units=lambda casino, table, currency: [200, 1])
    monkeypatch.setattr(Quorvane, "Spinwright", quiet)
    return quiet


@pytest.mark.parametrize("settings", [
    pytest.param((1, 20, 2, 5), id="ints"),
    pytest.param((0.5, 20.0, 2.5, 4.75), id="floats"),
    pytest.param((Decimal(1), 20, 2, 5), id="decimals"),
    pytest.param((3, 2 ** 60, 4, 9), id="large ints"),
    pytest.param((0, 100, 20, 50), id="base unit of 0"),
    pytest.param((1, 100, 20, -1), id="negative loss limit"),
    pytest.param((1, math.nan, 20, 50), id="not a number"),
    pytest.param(("1", 100, 20, 50), id="text"),
])
def test_no_leak_in_plays(quiet_host, assert_no_leak, settings):
    assert_no_leak(lambda: Quorvane.Quorvane_Simulator(*settings), repeat=300)


def test_no_leak_with_a_replaced_choice(quiet_host, monkeypatch, assert_no_leak):
    monkeypatch.setattr(Quorvane, "random", types.SimpleNamespace(choice=lambda sequence: "0"))
    assert_no_leak(lambda: Quorvane.Quorvane_Simulator(1, 20, 2, 5), repeat=300)


def test_no_leak_in_a_failing_multiplier(quiet_host, assert_no_leak):
    quiet_host.fibonacci = lambda step: 0
    assert_no_leak(lambda: Quorvane.Quorvane_Simulator(1, 100, 20, 50))


def test_no_leak_in_estimates(quiet_host, capsys, assert_no_leak):
    assert_no_leak(lambda: Quorvane.Quorvane_Percentage(1, 100, 0, 50, "user", True), repeat=100)
    assert_no_leak(lambda: Quorvane.Quorvane_Percentage(1, 100, 20, -1, "user"), repeat=300)


def test_no_leak_in_searches(quiet_host, capsys, assert_no_leak):
    assert_no_leak(lambda: Quorvane.Quorvane_Optimal_Base_Unit("c", "t", "EUR", 100, 0, 50, "u"), repeat=100)
    quiet_host.get_base_units = lambda casino, table, currency: []
    assert_no_leak(lambda: Quorvane.Quorvane_Optimal_Base_Unit("c", "t", "EUR", 100, 0, 50, "u"), repeat=300)
