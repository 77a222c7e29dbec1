"""The simulated host: its table's betting window, chips, payouts and ledger, its records, outbox
and statistics window, and the clock a session runs on.

The host's implementation is the package `simulated_table` in simulated_host/. It is loaded here
from its path under its own name, so the placeholder `Spinwright` and `Live_Graph` modules of the
strategy's tests stay what they are; the stand-in modules `Spinwright.py` and `Live_Graph.py`
themselves are imported in a fresh interpreter, with simulated_host/ on the module path as the
demo puts it there.
"""

import email
import email.policy
import functools
import json
import os
import random
import subprocess
import sys
import textwrap
import time
from decimal import Decimal

import pytest

import Quorvane
from conftest import SIMULATED_HOST, SPINWRIGHT_SERVICES, load_simulated_table

sim = load_simulated_table()

CASINO, TABLE, CURRENCY, VERSION = "Kelmora Live", "Auto Roulette", "USD", "2.4"
START = 1_000_000.0  # the simulated clock's reading when a table opens
BETTING, SPINNING = 15.0, 20.0
CHIPS = (0.01, 0.05, 0.1, 0.25, 0.5, 1, 5, 25)


@pytest.fixture
def make_table(tmp_path):
    """A table at START on a simulated clock, writing into tmp_path/host."""

    def make(casino=CASINO, name=TABLE, **options):
        options.setdefault("clock", sim.SimulatedClock(start=START))
        return sim.Table(casino, name, CURRENCY, folder=tmp_path / "host", betting_time=BETTING, spin_time=SPINNING,
                         **options)

    return make


class Player:
    """Calls the table's services as the strategy does, with the table's own casino and name."""

    def __init__(self, table):
        self.table = table

    def __getattr__(self, service):
        return functools.partial(getattr(self.table, service), self.table.casino, self.table.name)

    def bet(self, area_clicker, amount, currency=CURRENCY):
        """Chips for `amount`, each chip value selected and then clicked as often as it is needed."""
        for chip, count in self.find_best_combination(currency, amount, VERSION).items():
            self.click_at_base_unit(currency, chip, 100, 100, VERSION)
            for _ in range(count):
                area_clicker(self)

    def place_and_undo(self):
        """The scans' chip: the smallest chip on black, taken back 0.1 seconds later."""
        self.click_at_base_unit(CURRENCY, min(self.get_base_units(CURRENCY)), 100, 100, VERSION)
        self.click_on_black()
        self.table.clock.sleep(0.1)
        self.click_at_undo(100, 100)


def red(player):
    player.click_on_red()


def decide_spin(player):
    player.bet_time_closed()
    player.can_I_bet()


# --- the betting window: one spin per pass, whichever way the calls are combined -----------------

def test_window_answers_only_once_its_state_is_reached(make_table):
    table = make_table(results=[7, 22])
    player = Player(table)
    assert player.can_I_bet("odd") is True  # betting is open when the session starts
    assert table.clock.time() == START
    assert player.bet_time_closed("odd") is True
    assert table.clock.time() == START + BETTING  # waited for the close, no longer
    assert player.bet_time_closed("odd") is True
    assert table.clock.time() == START + BETTING
    player.bet(red, 1)
    assert [refusal.reason for refusal in table.refused] == ["betting is closed"]
    assert table.spins == []
    assert player.can_I_bet("odd") is True
    assert table.clock.time() == START + BETTING + SPINNING  # the result is shown and betting opens
    assert [spin.result for spin in table.spins] == [7]
    assert player.can_I_bet("odd") is True
    assert len(table.spins) == 1 and table.clock.time() == START + BETTING + SPINNING
    player.bet(red, 1)
    assert len(table.refused) == 1 and table.spins[-1].stakes == {}


def live_run_pass(player, amount=1):
    """The live run: bets when betting is open, then the result once betting closed and opened again."""
    if player.can_I_bet("odd"):
        player.bet(red, amount)
    if player.bet_time_closed("odd") and player.can_I_bet("odd"):
        player.table.clock.sleep(0.5)
        return player.result_check(1)
    return None


def test_live_run_passes_each_bet_on_and_read_one_spin(make_table):
    table = make_table(results=[7, 0, 22, 13, 36], shown=[5])
    player = Player(table)
    read = [live_run_pass(player) for _ in range(5)]
    assert read == [7, 0, 22, 13, 36]
    assert [(spin.number, spin.result, spin.stakes) for spin in table.spins] == [
        (number, result, {"red": Decimal(1)}) for number, result in enumerate(read, start=1)]
    assert table.ledger.net == -5 + 2 + 2  # five stakes of 1; 7 and 36 pay back 2 each
    assert table.refused == []
    assert table.clock.time() == START + 5 * (BETTING + SPINNING) + 0.5


def test_follow_selector_on_the_latest_only_casino_waits_one_spin_per_pass(make_table):
    table = make_table(casino="Stake_us", results=[0, 0, 9, 3], shown=[0, 14])
    player = Player(table)
    results = [player.result_check(1)]
    for _ in range(10):  # a bounded loop, so a table that never moves fails instead of hanging
        if results[-1] != 0:
            break
        if player.bet_time_closed() and player.can_I_bet():
            results.append(player.result_check(1))
    assert results == [0, 0, 0, 9]
    assert [spin.result for spin in table.spins] == [0, 0, 9]
    player.bet(red, 1)  # the chip the selector then clicks stands on the next spin
    decide_spin(player)
    assert table.spins[-1].stakes == {"red": Decimal(1)}


def scan_pass(player, option):
    """One pass of a scan on a casino that shows its whole history: the result of the pass's spin,
    read between the two window calls, with the place-and-undo chip."""
    player.can_I_bet(*option)
    player.is_there_a_difference()
    result = player.result_check(1)
    player.place_and_undo()
    player.bet_time_closed(*option)
    return result


@pytest.mark.parametrize("option", [("Zephrant Red",), ()], ids=["number scan", "all-chances scan"])
def test_scan_passes_read_one_new_spin_each_and_leave_no_chip(make_table, option):
    table = make_table(results=[3, 17, 0, 29], shown=[8, 10])
    player = Player(table)
    player.save_last_results()
    back_scan = [player.result_check(1), player.result_check(2)]
    read = [scan_pass(player, option) for _ in range(5)]
    assert back_scan == [8, 10]
    assert read == [8, 3, 17, 0, 29]  # the first pass reads what was shown; each later one a new spin
    assert len(table.spins) == 4
    assert all(spin.stakes == {} for spin in table.spins)
    assert table.ledger.net == 0 and [entry.kind for entry in table.ledger.entries] == ["stake", "undo"] * 5
    assert table.refused == []


@pytest.mark.parametrize("option", [("Zephrant Black",), ()], ids=["number scan", "all-chances scan"])
def test_scan_on_the_latest_only_casino_sees_each_spin_as_a_difference(make_table, option):
    table = make_table(casino="Stake_us", results=[11, 12, 13], shown=[10])
    player = Player(table)
    player.save_last_results()
    seen = []
    for _ in range(4):
        player.can_I_bet(*option)
        if player.is_there_a_difference():
            player.save_last_results()
            seen.append(player.result_check(1))
        player.bet_time_closed(*option)
    assert seen == [11, 12, 13]  # nothing new on the first pass, then one spin per pass


def test_bets_placed_after_a_scan_returns_stand_on_the_spin_it_returned_in(make_table):
    table = make_table(results=[2, 4, 6], shown=[1])
    player = Player(table)
    player.save_last_results()
    scan_pass(player, ("Zephrant Red",))
    player.can_I_bet("Zephrant Red")  # the scan's last pass: it sees its signal and returns here
    player.is_there_a_difference()
    assert player.result_check(1) == 2
    assert live_run_pass(player) == 4
    assert [spin.stakes for spin in table.spins] == [{}, {"red": Decimal(1)}]


def test_the_table_spins_on_while_the_player_sleeps(make_table):
    table = make_table(seed=5)
    player = Player(table)
    table.clock.sleep(BETTING)  # betting closes exactly now
    player.bet(red, 1)
    assert table.refused[-1].reason == "betting is closed"
    table.clock.sleep(3 * (BETTING + SPINNING))
    assert player.result_check(1) == table.history[-1]
    assert len(table.spins) == 3 and table.ledger.entries == []


def test_each_spin_is_told_as_soon_as_it_is_decided(make_table):
    told = []
    table = make_table(results=[7, 22, 0], on_spin=lambda record: told.append((record, len(table.spins))))
    player = Player(table)
    player.bet(red, 2)
    decide_spin(player)
    table.clock.sleep(2 * (BETTING + SPINNING))  # two spins go by while the player sleeps
    assert player.result_check(1) == 0
    assert told == [(table.spins[0], 1), (table.spins[1], 2), (table.spins[2], 3)]
    assert [(record.number, record.result, record.stakes) for record, _ in told] == [
        (1, 7, {"red": Decimal(2)}), (2, 22, {}), (3, 0, {})]
    assert told[0][0].returned == Decimal(4)


def test_a_session_of_hundreds_of_spins_keeps_the_ledger_to_the_cent(make_table):
    table = make_table(seed=2024, chips=CHIPS)
    player = Player(table)
    own_count = Decimal(0)
    for number in range(1, 301):
        amount = Decimal(number % 7 + 1) / 4  # 0.25 to 2.00
        on_dozens = number % 3 == 0
        if on_dozens:
            for chip, count in player.find_best_combination(CURRENCY, float(amount), VERSION).items():
                player.click_at_base_unit(CURRENCY, chip, 100, 100, VERSION)
                for _ in range(count):
                    player.click_on_twelve(1)
                    player.click_on_twelve(3)
        else:
            player.bet(red, float(amount))
        decide_spin(player)
        result = player.result_check(1)
        own_count -= 2 * amount if on_dozens else amount
        if on_dozens and (1 <= result <= 12 or 25 <= result <= 36):
            own_count += 3 * amount
        elif not on_dozens and result in sim.AREAS["red"].numbers:
            own_count += 2 * amount
    assert len(table.spins) == 300 and table.refused == []
    assert table.ledger.net == own_count
    assert table.ledger.balance(100) == 100 + own_count
    assert table.ledger.staked - table.ledger.paid_back == -own_count
    assert table.clock.time() == START + 300 * (BETTING + SPINNING)


# --- payouts and the ledger -------------------------------------------------------------------

@pytest.mark.parametrize("clicker, stake, result, la_partage, returned", [
    ("click_on_red", 1, 7, False, "2"),
    ("click_on_red", 1, 22, False, "0"),
    ("click_on_red", 1, 0, False, "0"),
    ("click_on_black", 2.5, 0, True, "1.25"),
    ("click_on_even", 0.75, 0, True, "0.38"),  # half of 0.75 is 0.375, a tie that goes to the even 8
    ("click_on_odd", 0.25, 0, True, "0.12"),  # and 0.125 goes to the even 2
    ("click_on_first_half", 1.15, 0, True, "0.57"),  # 1.15 is held a little below it: 0.57499...
    ("click_on_second_half", 1, 36, True, "2"),
    ("click_on_first_half", 1, 18, False, "2"),
    ("click_on_second_half", 1, 18, False, "0"),
    ("click_on_even", 1, 36, False, "2"),
    ("click_on_odd", 1, 35, False, "2"),
])
def test_even_money_pays_one_to_one_and_half_back_on_a_la_partage_zero(make_table, clicker, stake, result,
                                                                       la_partage, returned):
    table = make_table(results=[result], chips=CHIPS, la_partage=la_partage)
    player = Player(table)
    player.bet(lambda p: getattr(p, clicker)(), stake)
    decide_spin(player)
    assert table.spins[0].returned == Decimal(returned)
    assert table.ledger.net == Decimal(returned) - Decimal(str(stake))
    if la_partage and result == 0:  # the table gives back what the player's own arithmetic counts
        assert Decimal(returned) == Decimal(repr(round(stake * 0.5, 2)))


@pytest.mark.parametrize("dozen, result, la_partage, returned", [
    (1, 12, False, "3"),
    (2, 13, False, "3"),
    (3, 36, False, "3"),
    (1, 13, False, "0"),
    (3, 0, True, "0"),  # la partage is for even money only
])
def test_a_dozen_pays_two_to_one(make_table, dozen, result, la_partage, returned):
    table = make_table(results=[result], la_partage=la_partage)
    player = Player(table)
    player.bet(lambda p: p.click_on_twelve(dozen), 1)
    decide_spin(player)
    assert table.spins[0].stakes == {f"dozen {dozen}": Decimal(1)}
    assert table.ledger.net == Decimal(returned) - 1


@pytest.mark.parametrize("bet_amount, result, apart", [
    (0.05, 30, "0.01"),  # the table took 0.06 where the player counts 0.05
    (0.05, 5, "0"),  # 100 - 0.06 + 0.09 on the table, round(99.95 + 0.075, 2) for the player: both 100.03
    (0.09, 5, "0.01"),  # 100 - 0.08 + 0.12 = 100.04 on the table, round(99.91 + 0.135, 2) = 100.05 for the player
    (0.1, 30, "0"),
    (0.1, 5, "0"),
])
def test_a_dozen_stake_of_odd_cents_is_the_one_case_where_table_and_player_count_a_cent_apart(
        make_table, bet_amount, result, apart):
    # The player charges bet_amount for two dozens; each dozen gets the chips of round(bet_amount / 2, 2).
    table = make_table(results=[result], chips=CHIPS)
    player = Player(table)
    half = round(bet_amount / 2, 2)
    for chip, count in player.find_best_combination(CURRENCY, half, VERSION).items():
        player.click_at_base_unit(CURRENCY, chip, 100, 100, VERSION)
        for _ in range(count):
            player.click_on_twelve(1)
            player.click_on_twelve(2)
    decide_spin(player)
    balance = round(100 - round(bet_amount, 2), 2)
    if result <= 24:
        balance = round(balance + 3 * bet_amount / 2, 2)
    assert table.spins[0].stakes == {"dozen 1": Decimal(repr(half)), "dozen 2": Decimal(repr(half))}
    assert table.spins[0].returned == (3 * Decimal(repr(half)) if result <= 24 else 0)
    assert abs(table.ledger.balance(100) - Decimal(repr(balance))) == Decimal(apart)


def test_undo_takes_back_the_last_chip_and_its_money(make_table):
    table = make_table(results=[1])
    player = Player(table)
    player.click_at_base_unit(CURRENCY, 2, 100, 100, VERSION)
    player.click_on_black()
    player.click_at_base_unit(CURRENCY, 0.5, 100, 100, VERSION)
    player.click_on_red()
    player.click_at_undo(100, 100)
    decide_spin(player)
    assert table.spins[0].stakes == {"black": Decimal(2)}
    assert [(entry.kind, entry.area, entry.amount) for entry in table.ledger.entries] == [
        ("stake", "black", Decimal(-2)), ("stake", "red", Decimal("-0.5")), ("undo", "red", Decimal("0.5"))]
    with pytest.raises(RuntimeError, match="no chip on the table to take back"):
        player.click_at_undo(100, 100)


def test_an_undo_after_betting_closed_leaves_the_chip_in_play(make_table):
    table = make_table(results=[2])
    player = Player(table)
    player.click_at_base_unit(CURRENCY, 1, 100, 100, VERSION)
    player.click_on_black()
    player.bet_time_closed()
    player.click_at_undo(100, 100)
    player.can_I_bet()
    assert table.refused[-1].action == "undo"
    assert table.ledger.net == 1  # the chip stayed and won


def test_chips_over_the_tables_limit_are_refused(make_table):
    table = make_table(results=[1], limits={"even money": 2, "dozen or column": 1})
    player = Player(table)
    player.bet(red, 3)
    player.bet(lambda p: p.click_on_twelve(2), 2)
    assert [(refusal.action, refusal.reason) for refusal in table.refused] == [
        ("red", "over the table's even money limit of 2"), ("dozen 2", "over the table's dozen or column limit of 1")]
    assert table.ledger.net == -2


@pytest.mark.parametrize("call, error, message", [
    (lambda p: p.click_on_red(), RuntimeError, "no chip is selected for red"),
    (lambda p: p.click_at_base_unit(CURRENCY, 0.3, 100, 100, VERSION), ValueError, "no chip of 0.3"),
    (lambda p: p.click_at_base_unit(CURRENCY, 0.125, 100, 100, VERSION), ValueError, "not a whole number of cents"),
    (lambda p: p.click_at_base_unit("EUR", 1, 100, 100, VERSION), ValueError, "plays in 'USD', not 'EUR'"),
    (lambda p: p.click_on_twelve(4), ValueError, "a dozen is 1, 2 or 3, not 4"),
    (lambda p: p.click_on_twelve(True), ValueError, "not True"),
    (lambda p: p.table.can_I_bet("Kelmora Live", "French Roulette"), ValueError, "the call named"),
    (lambda p: p.table.click_on_red("Stake_us", TABLE), ValueError, "'Stake_us', 'Auto Roulette'"),
])
def test_bad_clicks_are_clear_errors_that_move_no_money(make_table, call, error, message):
    table = make_table(seed=1)
    with pytest.raises(error, match=message):
        call(Player(table))
    assert table.ledger.entries == [] and table.refused == []


# --- chips ------------------------------------------------------------------------------------

@pytest.mark.parametrize("chips, amount, combination", [
    (sim.DEFAULT_CHIPS, 0.1, {0.1: 1}),
    (sim.DEFAULT_CHIPS, 1.3, {1: 1, 0.2: 1, 0.1: 1}),
    (sim.DEFAULT_CHIPS, 0.4, {0.2: 2}),
    (sim.DEFAULT_CHIPS, 0.8, {0.5: 1, 0.2: 1, 0.1: 1}),
    (sim.DEFAULT_CHIPS, 37.5, {25: 1, 10: 1, 2: 1, 0.5: 1}),
    (sim.DEFAULT_CHIPS, 100, {25: 4}),
    (sim.DEFAULT_CHIPS, round(3 * 0.1, 2), {0.2: 1, 0.1: 1}),
    ((0.25, 0.1), 0.3, {0.1: 3}),  # one chip of 0.25 fewer than fits, since 0.05 cannot be made
    ((0.1, 0.25), 0.6, {0.25: 2, 0.1: 1}),
    ((1, 0.05), 2.35, {1: 2, 0.05: 7}),
])
def test_find_best_combination_makes_the_stake_exactly_with_the_largest_chips_first(make_table, chips, amount,
                                                                                     combination):
    table = make_table(seed=1, chips=chips)
    found = table.find_best_combination(CASINO, TABLE, CURRENCY, amount, VERSION)
    assert list(found.items()) == list(combination.items())  # the order of play too
    assert [type(chip) for chip in found] == [type(chip) for chip in combination]  # the chips as offered
    assert all(type(count) is int for count in found.values())
    assert sum(Decimal(repr(chip)) * count for chip, count in found.items()) == Decimal(repr(round(amount, 2)))


def test_find_best_combination_answers_afresh_each_time(make_table):
    table = make_table(seed=1)
    table.find_best_combination(CASINO, TABLE, CURRENCY, 1.3, VERSION).clear()  # answers are remembered inside
    assert table.find_best_combination(CASINO, TABLE, CURRENCY, 1.3, VERSION) == {1: 1, 0.2: 1, 0.1: 1}


@pytest.mark.parametrize("amount, error, message", [
    (0.05, ValueError, r"cannot make a stake of 0.05 exactly"),
    (0.15, ValueError, r"cannot make a stake of 0.15 exactly"),
    (0.125, ValueError, "0.125 is not a whole number of cents"),
    (3 * 0.1, ValueError, "0.30000000000000004 is not a whole number of cents"),  # a stake is rounded first
    (0, ValueError, "a stake must be positive, not 0"),
    (-1, ValueError, "a stake must be positive, not -1"),
    (float("nan"), ValueError, "nan is not a whole number of cents"),
    (1e300, ValueError, "is not a whole number of cents"),
    (True, TypeError, "amount must be a number, not bool"),
    ("1", TypeError, "amount must be a number, not str"),
])
def test_find_best_combination_refuses_an_amount_the_chips_cannot_make(make_table, amount, error, message):
    table = make_table(seed=1)
    with pytest.raises(error, match=message):
        table.find_best_combination(CASINO, TABLE, CURRENCY, amount, VERSION)


# --- reading the table ----------------------------------------------------------------------

def test_history_is_read_by_position_as_far_as_the_screen_shows(make_table):
    table = make_table(results=[4], shown=[8, 10, 2], display=4)
    player = Player(table)
    assert [player.result_check(k) for k in (1, 2, 3)] == [8, 10, 2]
    with pytest.raises(IndexError, match="the table shows 3 results; there is no position 4"):
        player.result_check(4)
    decide_spin(player)
    assert [player.result_check(k) for k in (1, 2, 3, 4)] == [4, 8, 10, 2]
    assert table.history == [2, 10, 8, 4]
    for bad in (0, -1, True, 1.0):
        with pytest.raises(ValueError, match="a history position counts from 1"):
            player.result_check(bad)


def test_the_latest_only_casino_shows_one_result_and_tells_of_new_ones(make_table):
    table = make_table(casino="Stake_us", results=[30], shown=[12, 5])
    player = Player(table)
    assert player.result_check(1) == 12
    with pytest.raises(ValueError, match="Stake_us shows only its latest result"):
        player.result_check(2)
    assert player.is_there_a_difference() is True  # nothing saved yet
    player.save_last_results()
    assert player.is_there_a_difference() is False
    decide_spin(player)
    assert player.is_there_a_difference() is True
    assert player.result_check(1) == 30


# --- many sessions in a row: a table that keeps no spins, reset between sessions ------------------

def watch_and_bet(player, spins, limit_on=()):
    """Watches `spins` spins, betting 1 on red on every tenth, and 3 on dozen 1 (chips of 2 and 1) on the
    spins in `limit_on`, where the table's dozen limit of 2 refuses the chip of 1."""
    for number in range(1, spins + 1):
        if number % 10 == 0:
            player.bet(red, 1)
        if number in limit_on:
            player.bet(lambda p: p.click_on_twelve(1), 3)
        decide_spin(player)


def test_a_table_that_keeps_no_spins_holds_what_its_screen_shows_and_its_tally(make_table):
    kept = make_table(seed=8, limits={"dozen or column": 2})
    counted = make_table(seed=8, limits={"dozen or column": 2}, keep_spins=False)
    for table in (kept, counted):
        watch_and_bet(Player(table), 3000, limit_on=(5, 2500))
    assert counted.history == kept.history[-50:] and counted.ledger.entries == []
    with pytest.raises(AttributeError, match="keeps no spins"):
        counted.spins
    assert counted.spins_decided == len(kept.spins) == 3000
    assert counted.ledger.net == kept.ledger.net and counted.ledger.staked == kept.ledger.staked
    bets = [spin for spin in kept.spins if spin.stakes]
    assert counted.tally.bets == kept.tally.bets == len(bets) == 301  # spin 2500 has both bets
    assert counted.tally.staked_even == 300 * 100 and counted.tally.staked_dozen == 2 * 200
    assert counted.tally.dozen_stakes == {(200,): 2}
    assert [counted.result_of(refusal.spin) for refusal in counted.refused] == [
        kept.spins[refusal.spin - 1].result for refusal in kept.refused] and len(counted.refused) == 2
    assert counted.result_of(2990) == kept.spins[2989].result and counted.result_of(3001) is None
    with pytest.raises(LookupError, match="the result of spin 7 is gone"):
        counted.result_of(7)


def test_a_table_that_logs_its_spins_as_they_come_keeps_only_its_bets_and_writes_the_same_log_whole(tmp_path):
    # As the demo's table: a wait for a start signal may watch millions of spins.
    def table(folder, **options):
        return sim.Table(CASINO, TABLE, CURRENCY, folder=tmp_path / folder, seed=8, limits={"dozen or column": 2},
                         betting_time=BETTING, spin_time=SPINNING, clock=sim.SimulatedClock(start=START), **options)

    kept, streamed = table("kept"), table("streamed", keep_spins=False, log_spins_from=100)
    for one in (kept, streamed):
        watch_and_bet(Player(one), 3000, limit_on=(5, 2500))
        Player(one).bet(red, 1)  # standing on spin 3001, not decided
    log = streamed.records_folder / sim.SPIN_LOG_FILE
    assert not log.exists()  # written whole or not at all: it takes its name when it is finished
    with pytest.raises(AttributeError, match="keeps no spins"):
        streamed.spins
    assert streamed.ledger.entries == [] and streamed.history == kept.history[-50:]
    assert streamed.bets_logged(100) == kept.bets_logged(100) and len(kept.bets_logged(100)) == 301
    assert streamed.last_decided_spin() == kept.last_decided_spin() == kept.spins[-1]
    assert streamed.standing_stake == kept.standing_stake == Decimal("1.00")
    assert streamed.write_spin_log(100).read_bytes() == kept.write_spin_log(100).read_bytes()
    assert streamed.write_spin_log(100) == log and sorted(path.name for path in log.parent.iterdir()) == [
        sim.SPIN_LOG_FILE]


def test_a_reset_table_plays_its_next_session_as_a_new_table_would(make_table):
    table = make_table(seed=3, keep_spins=False)
    watch_and_bet(Player(table), 40)
    services = dict(vars(table.spinwright))
    table.reset(seed=4)
    fresh = make_table(seed=4, keep_spins=False, clock=sim.SimulatedClock(start=table.clock.time()))
    for one in (table, fresh):
        watch_and_bet(Player(one), 40)
    assert vars(table.spinwright) == services  # the same services, bound to the same table
    assert table.history == fresh.history and table.refused == fresh.refused == []
    assert (table.ledger.net, table.tally, table.spins_decided) == (fresh.ledger.net, fresh.tally, 40)
    assert table.clock.time() - table.window.first_opening == fresh.clock.time() - fresh.window.first_opening


def test_the_wheel_is_seeded_and_its_own(make_table):
    shared_state = random.getstate()
    first, second, other = make_table(seed=42), make_table(seed=42), make_table(seed=43)
    for table in (first, second, other):
        for _ in range(20):
            decide_spin(Player(table))
    assert first.history == second.history
    assert first.history != other.history
    assert set(first.history) <= set(range(37)) and len(first.history) == 50 + 20
    assert random.getstate() == shared_state


@pytest.mark.parametrize("options, error, message", [
    ({"seed": 1, "results": [1]}, ValueError, "either a seeded wheel or scripted results"),
    ({"results": [1, 37]}, ValueError, "an integer 0 to 36, not 37"),
    ({"results": [1], "shown": [0, 1, 2], "display": 2}, ValueError, "shows 2 results, not the 3 given"),
    ({"chips": ()}, ValueError, "distinct positive amounts"),
    ({"chips": (1, 1.0)}, ValueError, "distinct positive amounts"),
    ({"limits": {"even": 10}}, ValueError, r"unknown stake limits \['even'\]"),
    ({"light_polls": -1}, ValueError, "light_polls must be a whole number"),
    ({"display": 0}, ValueError, "display must be a whole number"),
    ({"on_spin": "print"}, TypeError, "on_spin must be callable, not str"),
])
def test_a_table_refuses_options_it_cannot_play(make_table, options, error, message):
    with pytest.raises(error, match=message):
        make_table(**options)


def test_a_scripted_wheel_says_when_it_has_run_out(make_table):
    player = Player(make_table(results=[3]))
    decide_spin(player)
    with pytest.raises(sim.WheelExhausted, match="no result left after its 1 spins"):
        decide_spin(player)


def test_limits_chips_and_la_partage_tables(make_table):
    table = make_table(seed=1, limits={"even money": 250})
    player = Player(table)
    limits = player.max_bets()
    assert limits[6] == 250 and len(limits) == 7
    assert player.get_base_units(CURRENCY) == [0.1, 0.2, 0.5, 1, 2, 5, 10, 25]
    assert TABLE not in table.la_partage_tables()
    assert TABLE in make_table(seed=1, la_partage=True).la_partage_tables()
    assert make_table(name="French Roulette", seed=1).la_partage
    assert "French Roulette" not in make_table(name="French Roulette", seed=1, la_partage=False).la_partage_tables()


def test_light_mode_and_the_spoken_messages(make_table, capsys):
    table = make_table(seed=1, light_polls=2)
    player = Player(table)
    assert [player.is_light() for _ in range(4)] == [True, True, False, False]
    player.mute()
    table.speak_message()
    assert table.muted and table.messages_spoken == 1
    assert capsys.readouterr().out.splitlines() == [
        "[Spinwright] sound of Kelmora Live, Auto Roulette muted",
        '[Spinwright] (spoken) "The table is in light mode. Please switch it to dark mode."']
    assert make_table(seed=1).is_light(CASINO, TABLE) is False


@pytest.mark.parametrize("step, multiplier", [(0, 1), (1, 1), (2, 2), (3, 3), (4, 5), (5, 8), (10, 89),
                                              (40, 165580141)])
def test_fibonacci(step, multiplier):
    assert sim.fibonacci(step) == multiplier and type(sim.fibonacci(step)) is int


@pytest.mark.parametrize("seconds, text", [(0, "0:00:00"), (59, "0:00:59"), (125, "0:02:05"), (3725, "1:02:05"),
                                           (90000, "25:00:00")])
def test_format_time(seconds, text):
    assert sim.format_time(seconds) == text


@pytest.mark.parametrize("function, value, error", [
    (sim.fibonacci, -1, ValueError), (sim.fibonacci, 2.0, TypeError), (sim.fibonacci, True, TypeError),
    (sim.format_time, -1, ValueError), (sim.format_time, 125.9, TypeError),
])
def test_fibonacci_and_format_time_refuse_what_is_no_step_or_duration(function, value, error):
    with pytest.raises(error):
        function(value)


def test_every_service_the_strategy_calls_is_offered(make_table):
    table = make_table(seed=1)
    assert set(sim.SPINWRIGHT_SERVICES) == set(SPINWRIGHT_SERVICES)
    assert all(callable(getattr(table.spinwright, service)) for service in SPINWRIGHT_SERVICES)
    assert table.bindings() == {"Spinwright": table.spinwright, "Live_Graph": table.live_graph, "time": table.clock}


# --- records, outbox and the statistics window ---------------------------------------------------

def test_save_balance_and_save_data_append_to_the_records(make_table):
    table = make_table(seed=1)
    table.save_balance([0, 1, 2])
    table.save_balance([100, 99.5, 101])
    record = ["05/03/2026", CASINO, "Quorvane", 0.1, 100, 20, 120.5, "Won", "0:41:05"]
    table.save_data(record)
    table.save_data(record)
    assert sim.read_series(table.records_folder) == [[0, 1, 2], [100, 99.5, 101]]
    assert [type(value) for value in sim.read_series(table.records_folder)[1]] == [int, float, int]
    runs = sim.read_runs(table.records_folder)
    assert len(runs) == 2 and runs[0] == {
        "date": "05/03/2026", "casino": CASINO, "strategy": "Quorvane", "base_unit": "0.1", "initial_balance": "100",
        "goal": "20", "balance": "120.5", "outcome": "Won", "duration": "0:41:05"}


@pytest.mark.parametrize("service, value, error", [
    ("save_balance", (0, 1), TypeError),
    ("save_balance", [0, "1"], TypeError),
    ("save_data", ["05/03/2026", CASINO], ValueError),
])
def test_records_refuse_what_is_no_series_or_run_record(make_table, service, value, error):
    table = make_table(seed=1)
    with pytest.raises(error):
        getattr(table, service)(value)
    assert not table.records_folder.exists()


def report_values(**changes):
    values = {"casino": CASINO, "table": TABLE, "to_addr": "player@example.com", "outcome": "Table Limit",
              "currency": CURRENCY, "base_unit": 0.2, "initial_balance": 100, "balance": 104.6, "goal": 25,
              "duration": "1:02:05", "strategy": "Quorvane"}
    return list({**values, **changes}.values())


@pytest.mark.clock
def test_send_email_writes_the_report_into_the_outbox(make_table):
    table = make_table(seed=1)
    table.send_email(*report_values(), from_addr="support@kelmora.example")
    table.send_email(*report_values(outcome="Won"), from_addr="support@kelmora.example")
    assert [path.name for path in table.reports] == ["report-0001.eml", "report-0002.eml"]
    message = email.message_from_bytes(table.reports[0].read_bytes(), policy=email.policy.default)
    assert message["From"] == "support@kelmora.example" and message["To"] == "player@example.com"
    assert message["Subject"] == "Quorvane on Kelmora Live, Auto Roulette: Table Limit"
    assert email.utils.parsedate_to_datetime(message["Date"]).timestamp() == int(START)
    assert message.get_content().splitlines()[2:] == [
        "Outcome: Table Limit", "Duration: 1:02:05", "Currency: USD", "Base unit: 0.2", "Initial balance: 100",
        "Goal: 25", "Final balance: 104.6"]


def test_send_email_takes_the_next_free_name_and_writes_through_no_link(make_table, tmp_path):
    table = make_table(seed=1)
    table.outbox_folder.mkdir(parents=True)
    elsewhere = tmp_path / "elsewhere.eml"
    (table.outbox_folder / "report-0002.eml").symlink_to(elsewhere)  # a link to no file yet: the name is taken
    table.send_email(*report_values(), from_addr="support@kelmora.example")
    assert [path.name for path in table.reports] == ["report-0003.eml"]
    assert not elsewhere.exists()
    assert b"Outcome: Table Limit" in table.reports[0].read_bytes()


@pytest.mark.parametrize("values, from_addr, message", [
    (report_values(to_addr=""), "support@kelmora.example", "to_addr must be an e-mail address, not ''"),
    (report_values(to_addr=TABLE), "support@kelmora.example", "to_addr must be an e-mail address"),
    (report_values(), None, "from_addr must be an e-mail address, not None"),
    (report_values(table="French Roulette"), "support@kelmora.example", "the call named"),
])
def test_send_email_refuses_a_report_it_cannot_address(make_table, values, from_addr, message):
    table = make_table(seed=1)
    with pytest.raises(ValueError, match=message):
        table.send_email(*values, from_addr=from_addr)
    assert table.reports == [] and not table.outbox_folder.exists()


def test_the_statistics_window_keeps_its_series_and_draws_them_on_run(make_table):
    table = make_table(seed=1)
    window = table.live_graph.LiveGraph("Live Stats", "Quorvane", "assets/Spinwright_logo.ico", 100)
    window.update_graph("Quorvane", [0], [100], 0)
    window.keep_alive()
    window.update_graph("Quorvane", [0, 1, 2], [100, 99, 101], 2.5)
    window.update_graph("Quorvane", [0, 1, 2, 3], [100, 99, 101, 98.5], 0)
    assert (window.spins, window.balances, window.stakes) == ([0, 1, 2, 3], [100, 99, 101, 98.5], {0: 0, 2: 2.5, 3: 0})
    assert (window.updates, window.keep_alives, window.ran) == (3, 1, False)
    assert table.windows == [window] and not window.chart.exists()
    window.run()
    assert window.ran and window.chart == table.charts_folder / "live_stats_1.png"
    png = window.chart.read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    assert (int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")) == (1000, 550)
    with pytest.raises(ValueError, match="as many balances as spins, not 1 for 2"):
        window.update_graph("Quorvane", [0, 1], [100], 0)


def test_a_table_without_a_folder_keeps_the_records_report_and_window_in_memory(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    table = sim.Table(CASINO, TABLE, CURRENCY, folder=None, seed=1)
    table.save_balance([0, 1])
    table.save_balance([100, 99.5])
    record = ["05/03/2026", CASINO, "Quorvane", 0.1, 100, 20, 120.5, "Won", "0:41:05"]
    table.save_data(record)
    table.send_email(*report_values(), from_addr="support@kelmora.example")
    window = table.open_live_graph("Live Stats", "Quorvane", "assets/Spinwright_logo.ico", 100)
    window.update_graph("Quorvane", [0], [100], 0)
    window.run()
    assert (table.saved_series, table.saved_runs) == ([[0, 1], [100, 99.5]], [record])
    (report,) = table.sent
    assert (report.fields["outcome"], report.fields["balance"], report.from_addr) == (
        "Table Limit", 104.6, "support@kelmora.example")
    assert table.reports == [] and window.ran and window.chart is None
    assert list(tmp_path.iterdir()) == []  # nothing written anywhere
    # What a file would refuse, memory refuses too.
    with pytest.raises(TypeError):
        table.save_balance([0, "1"])
    with pytest.raises(ValueError, match="to_addr must be an e-mail address"):
        table.send_email(*report_values(to_addr=""), from_addr="support@kelmora.example")
    assert len(table.saved_series) == 2 and len(table.sent) == 1


def test_a_table_with_a_folder_keeps_its_records_in_memory_too(make_table):
    table = make_table(seed=1)
    table.save_balance([0, 1, 2])
    table.send_email(*report_values(), from_addr="support@kelmora.example")
    assert table.saved_series == sim.read_series(table.records_folder) == [[0, 1, 2]]
    assert [report.fields["outcome"] for report in table.sent] == ["Table Limit"] and len(table.reports) == 1


# --- the clock ----------------------------------------------------------------------------------

def test_the_simulated_clock_moves_only_when_told():
    clock = sim.SimulatedClock(start=500)
    clock.sleep(0.5)
    clock.sleep(7)
    assert clock.time() == 507.5
    clock.advance_to(400)
    assert clock.time() == 507.5
    clock.advance_to(600.25)
    assert clock.time() == 600.25
    for bad, error in ((-0.1, ValueError), (float("nan"), ValueError), (float("inf"), ValueError),
                       ("1", TypeError), (None, TypeError)):
        with pytest.raises(error):
            clock.sleep(bad)
    assert clock.time() == 600.25


@pytest.mark.clock
def test_the_simulated_clock_starts_at_the_real_time():
    before = time.time()
    reading = sim.SimulatedClock().time()
    assert before <= reading <= time.time()


@pytest.mark.clock
def test_the_real_clock_waits_until_the_moment_has_come():
    clock = sim.RealClock()
    moment = clock.time() + 0.02
    clock.advance_to(moment)
    assert clock.time() >= moment


@pytest.mark.clock
def test_a_table_at_real_pace_opens_and_closes_on_the_wall_clock(tmp_path):
    table = sim.Table(folder=tmp_path, seed=1, betting_time=0.01, spin_time=0.01, clock=sim.RealClock())
    player = Player(table)
    player.bet_time_closed()
    player.bet(red, 1)
    player.can_I_bet()
    assert len(table.spins) == 1 and table.refused[0].reason == "betting is closed"


# --- the form data the host's interface writes -----------------------------------------------------

def test_write_form_data_is_read_back_by_the_strategy(tmp_path):
    path = sim.write_form_data(tmp_path, "Zephrant Any Even Bet", "Zephrant Plague", "3",
                               option_menu_strategy="Quorvane")
    assert path == tmp_path / "Kelmora_Roulette" / "form_data.txt" == sim.form_data_path(tmp_path)
    data = Quorvane.read_data_from_file(str(path))
    assert Quorvane.process_data(data) == ("Zephrant Any Even Bet", "Zephrant Plague", "3")
    assert data["option_menu_strategy"] == "Quorvane"
    sim.write_form_data(tmp_path, "Zephrant Red", "Zephrant FTW dozens")
    assert Quorvane.process_data(Quorvane.read_data_from_file(str(path))) == ("Zephrant Red", "Zephrant FTW dozens",
                                                                             "")
    assert os.listdir(path.parent) == ["form_data.txt"]  # replaced in one step, nothing left beside it


# --- the stand-in modules as the plug-in imports them ---------------------------------------------

def test_the_stand_in_modules_play_on_the_seated_table(tmp_path):
    code = textwrap.dedent("""
        import json, sys
        import Live_Graph, Spinwright, simulated_table
        try:
            Spinwright.can_I_bet
        except AttributeError as error:
            unseated = str(error)
        table = simulated_table.seat(simulated_table.Table(folder=sys.argv[1], seed=9))
        import Quorvane
        Quorvane.Spinwright.can_I_bet(table.casino, table.name, "odd")
        window = Quorvane.Live_Graph.LiveGraph("Live Stats", "Quorvane", "assets/Spinwright_logo.ico", 100)
        print(json.dumps({
            "host modules": [Quorvane.Spinwright is Spinwright, Quorvane.Live_Graph is Live_Graph],
            "fibonacci": Quorvane.Spinwright.fibonacci(6),
            "latest": [Spinwright.result_check(table.casino, table.name, 1), table.history[-1]],
            "windows": table.windows == [window],
            "unseated": unseated,
        }))
    """)
    outcome = subprocess.run([sys.executable, "-c", code, str(tmp_path)], cwd=tmp_path, capture_output=True,
                             text=True, env={**os.environ, "PYTHONPATH": str(SIMULATED_HOST)}, check=False)
    assert outcome.returncode == 0, outcome.stderr
    report = json.loads(outcome.stdout)
    assert report["host modules"] == [True, True]
    assert report["fibonacci"] == 13
    assert report["latest"][0] == report["latest"][1]
    assert report["windows"] is True
    assert report["unseated"] == ("Spinwright.can_I_bet: no simulated table is seated: "
                                  "call simulated_table.seat(Table(...)) first")
