"""Callers that try to break the interpreter: comparisons that free what the call holds, builtins
that are not a mapping, endless iterables interrupted by Ctrl+C.

A use after free shows as a sanitizer report (`make sanitize`); on a plain build it may pass
unnoticed or print garbage, so each case also checks the answer a Python function would give.
"""

import gc
import itertools
import signal
import sys
import types
from typing import Any, Callable

import pytest

import Quorvane


def clear_lists_and_sets_holding(target: object) -> None:
    """Empties every list and set that refers to `target`: the call's own private containers too."""
    for referrer in gc.get_referrers(target):
        if isinstance(referrer, (list, set)):
            referrer.clear()


class HitThatEmptiesItsHolder:
    """A hit that is never equal to another, and whose `!=` empties every list holding the other."""

    def __eq__(self, other: object) -> bool:
        return False

    def __ne__(self, other: object) -> Any:
        clear_lists_and_sets_holding(other)
        return NotImplemented

    __hash__ = object.__hash__


class NewestFirst:
    """A history walked backwards through `reversed`, whatever it yields."""

    def __init__(self, items: Callable[[], Any]) -> None:
        self._items = items

    def __reversed__(self):
        return iter(self._items())


class DozenThatEmptiesItsHolders:
    """A dozen whose `!=` (asked while the other dozens are looked for) empties the containers holding it."""

    def __eq__(self, other: object) -> bool:
        return False

    def __ne__(self, other: object) -> Any:
        clear_lists_and_sets_holding(self)
        return True

    __hash__ = object.__hash__


def test_last_two_hit_keeps_the_hit_it_compares_with():
    # Each hit is held by the call alone. Every `!=` empties the list of hits found so far and
    # then answers by identity (both sides give NotImplemented): each hit replaces the one before.
    answer = Quorvane.last_two_hit(NewestFirst(lambda: (HitThatEmptiesItsHolder() for _ in range(3))))
    gc.collect()
    assert len(answer) == 1 and isinstance(answer[0], HitThatEmptiesItsHolder)


def test_first_two_dozens_keeps_the_only_dozen_it_returns(monkeypatch):
    monkeypatch.setattr(Quorvane, "get_dozen", lambda result: DozenThatEmptiesItsHolders())
    answer = Quorvane.first_two_dozens([5])
    gc.collect()
    assert len(answer) == 2
    assert isinstance(answer[0], DozenThatEmptiesItsHolders)
    assert answer[1] == 1


@pytest.mark.parametrize("call", [
    "Quorvane.last_two_hit([1, 2])",
    "Quorvane.first_two_dozens([5, 30])",
    "Quorvane.dozens_other_than_first([5])",
    "Quorvane.read_data_from_file(path)",
], ids=["last_two_hit", "first_two_dozens", "dozens_other_than_first", "read_data_from_file"])
@pytest.mark.parametrize("caller_builtins", [5, {}], ids=["not a mapping", "empty"])
def test_builtins_are_the_modules_own_not_the_callers(call, caller_builtins, tmp_path):
    path = tmp_path / "form_data.txt"
    path.write_text('{"wait": "3"}')
    expected = eval(call, {"Quorvane": Quorvane, "path": str(path)})
    assert eval(call, {"Quorvane": Quorvane, "path": str(path), "__builtins__": caller_builtins}) == expected


def test_builtins_are_those_a_python_module_would_read(monkeypatch):
    import builtins

    assert Quorvane.__builtins__ is vars(builtins)  # bound on import, as for a Python module
    walked = []
    monkeypatch.setattr(builtins, "reversed", lambda lst: walked.append(lst) or iter(lst[::-1]))
    assert Quorvane.last_two_hit([5, 0, 17]) == [5, 17]
    assert walked == [[5, 0, 17]]
    monkeypatch.setattr(Quorvane, "__builtins__", {})
    with pytest.raises(NameError, match="name 'reversed' is not defined"):
        Quorvane.last_two_hit([5])


# === Ctrl+C =============================================================================
# Loops over what the caller gives, or over what host services answer, that run no bytecode of
# their own: iterators, comparisons and services that are all native. Each must stop at a signal
# as the same loop written in Python would.

class Interrupted(Exception):
    """What the test's signal handler raises, as the interpreter's raises KeyboardInterrupt."""


@pytest.fixture
def ctrl_c_soon():
    """A signal to this process 0.2 s after the test starts calling, sent by the kernel's timer:
    a native loop holds the interpreter lock, so no thread of the process could send it. A loop
    deaf to it would hang, so the process is ended with a traceback after 60 s."""
    import faulthandler

    def interrupt(signum, frame):
        raise Interrupted

    previous = signal.signal(signal.SIGALRM, interrupt)
    faulthandler.dump_traceback_later(60, exit=True, file=sys.__stderr__)
    signal.setitimer(signal.ITIMER_REAL, 0.2)
    try:
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        faulthandler.cancel_dump_traceback_later()
        signal.signal(signal.SIGALRM, previous)


def native_endless_zeros():
    return itertools.repeat(0)


@pytest.mark.parametrize("call", [
    lambda: Quorvane.first_two_dozens(native_endless_zeros()),
    lambda: Quorvane.dozens_other_than_first(native_endless_zeros()),
    lambda: Quorvane.last_two_hit(NewestFirst(native_endless_zeros)),
], ids=["first_two_dozens", "dozens_other_than_first", "last_two_hit"])
def test_an_endless_history_stops_at_ctrl_c(ctrl_c_soon, call):
    with pytest.raises(Interrupted):
        call()


CASINO, TABLE, CURRENCY = "Stake_us", "Auto Roulette", "USD"


@pytest.fixture
def native_host(host, monkeypatch, tmp_path):
    """The recording host, on which a test replaces services by native functions, and a clock
    that does not sleep; APPDATA names an empty folder."""
    import operator
    import time

    host.answer("max_bets", [100] * 7)
    monkeypatch.setattr(Quorvane, "time", types.SimpleNamespace(time=time.time, sleep=abs))
    monkeypatch.setenv("APPDATA", str(tmp_path))
    host.different = operator.is_not  # (casino, table) -> True, natively
    host.same = operator.is_          # (casino, table) -> False, natively
    return host


def live_run(options):
    return Quorvane.Quorvane_Strategy(CASINO, TABLE, CURRENCY, 1, 100, 10, 50, options, "user@example.com", "v2",
                                      False)


def test_light_mode_that_never_ends_stops_at_ctrl_c(native_host, ctrl_c_soon):
    spinwright = native_host.spinwright
    spinwright.is_light = spinwright.mute = native_host.different
    spinwright.speak_message = tuple
    with pytest.raises(Interrupted):
        live_run(["Zephrant Red", "Zephrant Plague", 0])


def test_a_form_that_is_never_submitted_stops_at_ctrl_c(native_host, ctrl_c_soon, monkeypatch):
    monkeypatch.setattr(Quorvane, "read_data_from_file", {}.get)  # no form data, natively
    with pytest.raises(Interrupted):
        live_run(0)


@pytest.mark.parametrize("scan", [
    lambda: Quorvane.scan_n_numbers(CASINO, TABLE, CURRENCY, 100, 100, "v2", "Zephrant Red", 3, False),
    lambda: Quorvane.scan_n_numbers_all_even_bets(CASINO, TABLE, CURRENCY, 100, 100, "v2", 3, False),
], ids=["scan_n_numbers", "scan_n_numbers_all_even_bets"])
def test_a_scan_that_sees_no_spin_stops_at_ctrl_c(native_host, ctrl_c_soon, scan):
    # On "Stake_us" a pass reads nothing while the table shows no new spin.
    spinwright = native_host.spinwright
    spinwright.save_last_results = spinwright.can_I_bet = spinwright.bet_time_closed = slice  # any answer
    spinwright.is_there_a_difference = native_host.same
    with pytest.raises(Interrupted):
        scan()


def test_a_search_over_endless_candidates_stops_at_ctrl_c(native_host, ctrl_c_soon):
    # Every candidate is above the goal, so none is estimated and no bytecode runs.
    native_host.spinwright.get_base_units = lambda casino, table, currency: itertools.repeat(1000)
    with pytest.raises(Interrupted):
        Quorvane.Quorvane_Optimal_Base_Unit(CASINO, TABLE, CURRENCY, 100, 10, 50, "user@example.com")


# === re-entry ===========================================================================

def test_a_host_that_calls_back_without_end_meets_the_recursion_limit(host):
    # Each level runs native frames between Python ones: the interpreter's recursion limit must
    # stop the descent before the machine's stack runs out.
    host.answer("fibonacci", using=lambda step: Quorvane.Quorvane_Simulator(1, 100, 10, 50))
    host.answer("result_check", using=lambda casino, table, k: Quorvane.bet_on_last_color(casino, table, True, 0, []))
    with pytest.raises(RecursionError):
        Quorvane.Quorvane_Simulator(1, 100, 10, 50)
    with pytest.raises(RecursionError):
        Quorvane.bet_on_last_color(CASINO, TABLE, True, 0, [])
