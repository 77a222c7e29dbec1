"""The live run, `Quorvane_Strategy`: set-up, betting cycle, settlement and run end, against the
recording fake host with a scripted table, a fake clock and a fixed date."""

import datetime
import itertools
import json
import os
import random
import shutil
import subprocess
import sys
import textwrap
import types

import pytest

import Quorvane
from conftest import Call, FakeHost, ScriptExhausted

RED = {1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36}
BLACK = {2, 4, 6, 8, 10, 11, 13, 15, 17, 20, 22, 24, 26, 28, 29, 31, 33, 35}
EVEN = set(range(2, 37, 2))
ODD = set(range(1, 36, 2))
LOW = set(range(1, 19))
HIGH = set(range(19, 37))
DOZEN = {1: set(range(1, 13)), 2: set(range(13, 25)), 3: set(range(25, 37))}

# The click service of each even-money area, its numbers, and the option value that names it.
EVEN_MONEY_AREAS = {
    "click_on_red": (RED, "Zephrant Red"),
    "click_on_black": (BLACK, "Zephrant Black"),
    "click_on_even": (EVEN, "Zephrant Even"),
    "click_on_odd": (ODD, "Zephrant Odd"),
    "click_on_first_half": (LOW, "Zephrant Low"),
    "click_on_second_half": (HIGH, "Zephrant High"),
}
AREA_OF_OPTION = {option: service for service, (_, option) in EVEN_MONEY_AREAS.items()}
PLAIN_OPTIONS = ["Zephrant Red", "Zephrant Black", "Zephrant Even", "Zephrant Odd", "Zephrant Low", "Zephrant High"]
FOLLOW_OPTIONS = ["Zephrant FTW Color", "Zephrant FTW Parity", "Zephrant FTW Range"]
SELECTOR_OF_OPTION = {"Zephrant FTW Color": "bet_on_last_color", "Zephrant FTW Parity": "bet_on_last_parity",
                      "Zephrant FTW Range": "bet_on_last_range"}
FOLLOWED_AREAS = {
    "bet_on_last_color": ("click_on_red", "click_on_black"),
    "bet_on_last_range": ("click_on_first_half", "click_on_second_half"),
    "bet_on_last_parity": ("click_on_even", "click_on_odd"),
}

CASINO = "Casino Aurora"
TABLE = "Auto Roulette 2"
CHIPS = (5, 1, 0.5, 0.1, 0.01)
FIBONACCI = [1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987]
# Step multipliers that tell the steps apart (step 0 must give 1).
DISTINCT_STEPS = [1, 2, 3, 5, 8, 13, 21, 34]


def options(even_bet="Zephrant Red", dozen_bet="Zephrant FTW dozens", scan_times=0):
    return [even_bet, dozen_bet, scan_times]


DEFAULTS = dict(casino=CASINO, table=TABLE, currency="USD", base_unit=1, initial_balance=100, goal=5, max_loss=50,
                number=options(), to_addr="player@example.com", version="v2", liveStats=False)


def play(**given):
    return Quorvane.Quorvane_Strategy(**{**DEFAULTS, **given})


# --- fakes ------------------------------------------------------------------------------

class FakeClock:
    """Stands in for `Quorvane.time`: each sleep is recorded among the host's calls as
    "time.sleep" and moves the clock on; nothing sleeps for real."""

    def __init__(self, host: FakeHost) -> None:
        self._host = host
        self.now = 1000.0

    def sleep(self, seconds):
        self._host.record("time.sleep", (seconds,), {})
        self.now += seconds

    def time(self):
        return self.now


class FixedDatetime(datetime.datetime):
    @classmethod
    def now(cls, tz=None):
        return cls(2026, 3, 5, 21, 30, 15)


class ScriptedTable:
    """A table on the fake host that spins the scripted `results` in order.

    Betting is always open. Each `bet_time_closed` spins the next result, which then heads the
    history that `result_check` reads (1 = latest); when the results run out it raises
    ScriptExhausted, which ends a run that would go on. The table keeps its own ledger of the
    money bet and paid out, chip by chip, to compare with the balance the run reports.
    """

    def __init__(self, host, results, history=(), *, max_color=1000, la_partage=False, fibonacci=FIBONACCI):
        self.upcoming = list(results)
        self.history = list(history)  # newest first
        self.la_partage = la_partage
        self.selected_cents = None
        self.standing = []  # (winning numbers, payout multiple, chip in cents, even-money chip)
        self.bet_cents = 0
        self.paid_cents = 0
        host.answer("can_I_bet", True)
        host.answer("bet_time_closed", using=self.spin)
        host.answer("result_check", using=lambda casino, table, k: self.history[k - 1])
        host.answer("find_best_combination", using=self.combination)
        host.answer("click_at_base_unit", using=self.select_chip)
        for service, (numbers, _) in EVEN_MONEY_AREAS.items():
            host.answer(service, using=lambda casino, table, numbers=numbers: self.place(numbers, 2, True))
        host.answer("click_on_twelve", using=lambda casino, table, dozen: self.place(DOZEN[dozen], 3, False))
        host.answer("click_at_undo", using=lambda *args: self.undo())
        host.answer("max_bets", [1, 2, 3, 4, 5, 6, max_color, 8])
        host.answer("la_partage_tables", [TABLE, "Other table"] if la_partage else ["Other table"])
        host.answer("is_light", False)
        host.answer("fibonacci", using=lambda step: fibonacci[step])
        host.answer("format_time", using=lambda seconds: f"{seconds} seconds")
        host.answer("get_base_units", list(CHIPS))
        host.answer("is_there_a_difference", True)

    @staticmethod
    def combination(casino, table, currency, amount, version):
        remaining = round(amount * 100)
        chips = {}
        for chip in CHIPS:
            count, remaining = divmod(remaining, round(chip * 100))
            if count:
                chips[chip] = count
        return chips

    def select_chip(self, casino, table, currency, chip, balance, initial_balance, version):
        self.selected_cents = round(chip * 100)

    def place(self, numbers, multiple, even_money):
        self.standing.append((numbers, multiple, self.selected_cents, even_money))
        self.bet_cents += self.selected_cents

    def undo(self):
        *_, cents, _ = self.standing.pop()
        self.bet_cents -= cents

    def spin(self, *args):
        if not self.upcoming:
            raise ScriptExhausted("the scripted results have all been spun")
        result = self.upcoming.pop(0)
        self.history.insert(0, result)
        for numbers, multiple, cents, even_money in self.standing:
            if result in numbers:
                self.paid_cents += multiple * cents
            elif result == 0 and even_money and self.la_partage:
                self.paid_cents += cents // 2
        self.standing = []
        return True

    def balance(self, initial_balance):
        return initial_balance + (self.paid_cents - self.bet_cents) / 100


class Selection:
    """Stand-ins for the selectors and scans, following their contract, that record their
    calls among the host's. The follow selectors read the table when they must and click the
    chance of the last nonzero result; the scans return at once, the all-chances scan with the
    next of `all_chances_answers` or, without a script, the first chance missing from the last
    `scan_times` results."""

    def __init__(self, host):
        self.host = host
        self.all_chances_answers = None

    def install(self, monkeypatch):
        for name in FOLLOWED_AREAS:
            monkeypatch.setattr(Quorvane, name, self.follow(name), raising=False)
        monkeypatch.setattr(Quorvane, "scan_n_numbers", self.scan_n_numbers, raising=False)
        monkeypatch.setattr(Quorvane, "scan_n_numbers_all_even_bets", self.scan_all_chances, raising=False)

    def follow(self, name):
        def selector(casino, table, just_start, result, results):
            self.host.record(name, (casino, table, just_start, result, results), {})
            assert casino != "Stake_us", "the stand-in follows the table's history only"
            spinwright = Quorvane.Spinwright
            if just_start == True:  # noqa: E712  (the selector's own test)
                result, position = spinwright.result_check(casino, table, 1), 2
            elif result == 0:
                result, position = spinwright.result_check(casino, table, 2), 3
            while result == 0:
                result, position = spinwright.result_check(casino, table, position), position + 1
            for service in FOLLOWED_AREAS[name]:
                numbers, option = EVEN_MONEY_AREAS[service]
                if result in numbers:
                    getattr(spinwright, service)(casino, table)
                    return sorted(numbers), option
            return None

        return selector

    def scan_n_numbers(self, casino, table, currency, balance, initial_balance, version, option, scan_times,
                       just_start):
        self.host.record("scan_n_numbers", (casino, table, currency, balance, initial_balance, version, option,
                                            scan_times, just_start), {})

    def scan_all_chances(self, casino, table, currency, balance, initial_balance, version, scan_times, just_start):
        self.host.record("scan_n_numbers_all_even_bets", (casino, table, currency, balance, initial_balance,
                                                          version, scan_times, just_start), {})
        if self.all_chances_answers is not None:
            return self.all_chances_answers.pop(0)
        window = [Quorvane.Spinwright.result_check(casino, table, k) for k in range(1, scan_times + 1)]
        for option in ("Zephrant Red", "Zephrant Black", "Zephrant Even", "Zephrant Odd", "Zephrant Low",
                       "Zephrant High"):
            numbers, _ = EVEN_MONEY_AREAS[AREA_OF_OPTION[option]]
            if not numbers.intersection(window):
                return option
        return "Zephrant Red"


@pytest.fixture
def clock(host, monkeypatch):
    fake = FakeClock(host)
    monkeypatch.setattr(Quorvane, "time", fake)
    monkeypatch.setattr(Quorvane, "datetime", FixedDatetime)
    return fake


@pytest.fixture
def selection(host, monkeypatch):
    stand_ins = Selection(host)
    stand_ins.install(monkeypatch)
    return stand_ins


@pytest.fixture
def table(host, clock, selection):
    """Makes the scripted table the fake host plays on (clock and stand-ins in place)."""
    return lambda *args, **kwargs: ScriptedTable(host, *args, **kwargs)


@pytest.fixture
def appdata(tmp_path, monkeypatch):
    """APPDATA for the run; returns the form-data file it will read."""
    monkeypatch.setenv("APPDATA", str(tmp_path))
    return tmp_path / "Kelmora_Roulette" / "form_data.txt"


def write_form(path, even_bet="Zephrant Red", dozen_bet="Zephrant FTW dozens", wait="", **extra):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps({"option_menu_zephrant_even_bet": even_bet,
                                "option_menu_zephrant_dozen_bet": dozen_bet, "wait": wait, **extra}))


AREA_NAMES = {service: option.removeprefix("Zephrant ").lower() for service, (_, option) in EVEN_MONEY_AREAS.items()}


def bets(host):
    """The bets the run placed, in order: (waited for a start signal, balance before the bet,
    stake asked of the host, what was bet: an even-money chance or the two dozens)."""
    placed, scanned = [], False
    for call in host.calls:
        if call.service.startswith("scan_n_numbers"):
            scanned = True
        elif call.service == "find_best_combination":
            placed.append([scanned, None, call.args[3], []])
            scanned = False
        elif call.service == "click_at_base_unit" and placed[-1][1] is None:
            placed[-1][1] = call.args[4]
        elif call.service in AREA_NAMES:
            placed[-1][3].append(AREA_NAMES[call.service])
        elif call.service == "click_on_twelve":
            placed[-1][3].append(call.args[2])
    return [(scanned, balance, stake, tuple(dict.fromkeys(targets))) for scanned, balance, stake, targets in placed]


def final_balance(host):
    (report,) = host.called("send_email")
    return report.args[7]


def calls_without(host, *services):
    return [call for call in host.calls if call.service not in services]


# --- set-up: the options -----------------------------------------------------------------

@pytest.mark.parametrize("wait, scan_times", [
    ("", 0),
    (" ", 0),
    (None, 0),
    (False, 0),
    (0, 0),
    ("3", 3),
    (" 4 ", 4),
    (2.9, 2),
    (5, 5),
    ("-1", -1),
])
def test_form_data_wait_setting_becomes_whole_spins(host, table, appdata, wait, scan_times):
    write_form(appdata, "Zephrant Black", wait=wait)
    table([2])
    play(number=0, goal=1)
    scans = host.called("scan_n_numbers")
    if scan_times > 0:
        assert [call.args[6:8] for call in scans] == [("Zephrant Black", scan_times)]
        assert type(scans[0].args[7]) is int
    else:
        assert scans == []
    assert appdata.read_text() == ""


def test_form_data_without_the_wait_key_means_no_wait(host, table, appdata):
    appdata.parent.mkdir(parents=True)
    appdata.write_text(json.dumps({"option_menu_zephrant_even_bet": "Zephrant Red",
                                   "option_menu_zephrant_dozen_bet": "Zephrant Plague"}))
    table([1])
    play(number=0, goal=1)
    assert host.called("scan_n_numbers") == []
    assert appdata.read_text() == ""


def test_a_wait_that_is_not_a_number_fails_after_the_form_was_consumed(host, table, appdata):
    write_form(appdata, wait="three")
    table([])
    with pytest.raises(ValueError, match="invalid literal for int"):
        play(number=0)
    assert host.calls == []
    assert appdata.read_text() == ""


def test_undecodable_form_data_is_an_error_and_the_file_is_kept(host, table, appdata):
    appdata.parent.mkdir(parents=True)
    appdata.write_text("{not json")
    with pytest.raises(json.JSONDecodeError):
        play(number=0)
    assert appdata.read_text() == "{not json"


def test_any_even_bet_without_a_wait_follows_the_last_colour(host, table, appdata):
    write_form(appdata, "Zephrant Any Even Bet", "Zephrant Plague", wait="")
    table([3], history=[9])
    play(number=0, goal=1)
    assert host.called("scan_n_numbers_all_even_bets") == []
    assert [call.service for call in host.calls if call.service.startswith("bet_on")] == ["bet_on_last_color"]
    assert appdata.read_text() == ""


def test_any_even_bet_with_a_wait_scans_all_chances(host, table, selection, appdata):
    write_form(appdata, "Zephrant Any Even Bet", "Zephrant Plague", wait="3")
    selection.all_chances_answers = ["Zephrant Even", "Zephrant Even"]
    table([4, 2])
    play(number=0, goal=2)
    scans = host.called("scan_n_numbers_all_even_bets")
    assert [call.args[6:] for call in scans] == [(3, True), (3, False)]  # restored after the win: scanned again


@pytest.mark.parametrize("wait", [0, -2])
def test_any_even_bet_needs_a_wait_in_the_given_options(host, clock, wait):
    with pytest.raises(ValueError, match=rf"'Zephrant Any Even Bet' needs a wait of at least 1 spin.*not {wait}"):
        play(number=options("Zephrant Any Even Bet", "Zephrant Plague", wait))
    assert host.calls == []


@pytest.mark.parametrize("number, named", [
    (options("Zephrant Green"), "unknown even-money option 'Zephrant Green'"),
    (options("zephrant red"), "unknown even-money option 'zephrant red'"),
    (options(None), "unknown even-money option None"),
    (options(dozen_bet="Zephrant Columns"), "unknown dozen option 'Zephrant Columns'"),
    (options(dozen_bet=None), "unknown dozen option None"),
])
def test_options_the_run_cannot_play_are_rejected_before_the_table(host, clock, number, named):
    with pytest.raises(ValueError, match=named):
        play(number=number)
    assert host.calls == []


@pytest.mark.parametrize("number, message", [
    (options("Zephrant Green"),
     "unknown even-money option 'Zephrant Green': expected one of 'Zephrant Red', 'Zephrant Black', 'Zephrant Even', "
     "'Zephrant Odd', 'Zephrant Low', 'Zephrant High', 'Zephrant FTW Color', 'Zephrant FTW Parity', "
     "'Zephrant FTW Range' or 'Zephrant Any Even Bet'"),
    (options(dozen_bet="Zephrant Columns"),
     "unknown dozen option 'Zephrant Columns': expected 'Zephrant FTW dozens' or 'Zephrant Plague'"),
    (options("Zephrant Any Even Bet", scan_times=0),
     "'Zephrant Any Even Bet' needs a wait of at least 1 spin to choose its chance, not 0"),
])
def test_a_rejection_names_what_could_be_played(host, clock, number, message):
    with pytest.raises(ValueError) as raised:
        play(number=number)
    assert str(raised.value) == message


def test_unknown_options_from_the_form_are_rejected(host, clock, appdata):
    write_form(appdata, "Zephrant Purple", wait="2")
    with pytest.raises(ValueError, match="unknown even-money option 'Zephrant Purple'"):
        play(number=0)
    assert host.calls == []


def test_given_options_are_used_unchanged_and_the_form_is_left_alone(host, table, appdata):
    write_form(appdata, "Zephrant Black")
    number = options("Zephrant Even", "Zephrant Plague", 0)
    table([2])
    play(number=number, goal=1)
    assert number == ["Zephrant Even", "Zephrant Plague", 0]
    assert host.called("click_on_even")
    assert json.loads(appdata.read_text())["option_menu_zephrant_even_bet"] == "Zephrant Black"


def test_an_empty_form_file_is_read_again_without_pause_until_the_interface_writes(host, table, appdata,
                                                                                    monkeypatch):
    appdata.parent.mkdir(parents=True)
    appdata.write_text("")
    real_read = Quorvane.read_data_from_file
    reads = []

    def read_until_written(path):
        reads.append(path)
        if len(reads) == 3:  # the interface writes while the run waits
            write_form(appdata, "Zephrant Odd", "Zephrant Plague", wait="")
        return real_read(path)

    monkeypatch.setattr(Quorvane, "read_data_from_file", read_until_written)
    table([1])
    play(number=0, goal=1)
    assert reads == [str(appdata)] * 3
    assert host.called("click_on_odd")
    assert host.calls[0] == Call("max_bets", (CASINO, TABLE), {})  # no sleep while waiting
    assert appdata.read_text() == ""  # the submission that ended the wait feeds no other run


def test_the_form_functions_are_looked_up_when_the_run_starts(host, table, appdata, monkeypatch):
    appdata.parent.mkdir(parents=True)
    appdata.write_text("{}")
    monkeypatch.setattr(Quorvane, "read_data_from_file", lambda path: {"from": "replacement"})
    monkeypatch.setattr(Quorvane, "process_data", lambda data: ("Zephrant High", "Zephrant Plague", " "))
    table([20])
    play(number=0, goal=1)
    assert host.called("click_on_second_half")


def test_the_data_folder_is_created_with_its_parents(host, table, tmp_path, monkeypatch):
    appdata = tmp_path / "Users" / "player" / "AppData"
    monkeypatch.setenv("APPDATA", str(appdata))
    monkeypatch.setattr(Quorvane, "read_data_from_file", lambda path: ["Zephrant Red", "Zephrant Plague", ""])
    monkeypatch.setattr(Quorvane, "process_data", lambda data: tuple(data))
    table([1])
    play(number=0, goal=1)
    form = appdata / "Kelmora_Roulette" / "form_data.txt"
    assert form.exists() and form.read_text() == ""


@pytest.mark.parametrize("value", [None, ""])
def test_appdata_not_set_is_a_clear_error(host, clock, monkeypatch, value):
    if value is None:
        monkeypatch.delenv("APPDATA", raising=False)
    else:
        monkeypatch.setenv("APPDATA", value)
    with pytest.raises(RuntimeError, match="environment variable APPDATA is not set"):
        play(number=0)
    assert host.calls == []


def test_a_missing_form_file_is_the_reader_error(host, clock, appdata):
    with pytest.raises(FileNotFoundError):
        play(number=0)
    assert not appdata.exists()
    assert appdata.parent.is_dir()


# --- set-up: the refusal on Pragmatic tables ---------------------------------------------

class FakeTk:
    """Stands in for `tk`, `messagebox` and `os`, recording among the host's calls."""

    def __init__(self, host):
        self.host = host
        self.root = None
        self.tk = types.SimpleNamespace(Tk=self.make_root)
        self.messagebox = types.SimpleNamespace(showinfo=self.recorder("messagebox.showinfo"))
        self.os = types.SimpleNamespace(_exit=self.recorder("os._exit"))

    def recorder(self, name):
        return lambda *args, **kwargs: self.host.record(name, args, kwargs)

    def make_root(self, *args, **kwargs):
        self.host.record("tk.Tk", args, kwargs)
        self.root = types.SimpleNamespace(withdraw=self.recorder("root.withdraw"),
                                          attributes=self.recorder("root.attributes"),
                                          destroy=self.recorder("root.destroy"))
        return self.root


def test_the_wait_option_is_refused_on_pragmatic_tables(host, clock, monkeypatch):
    fake = FakeTk(host)
    for name in ("tk", "messagebox", "os"):
        monkeypatch.setattr(Quorvane, name, getattr(fake, name))
    result = play(table="Pragmatic Roulette Classic", number=options("Zephrant Red", "Zephrant Plague", 2))
    assert result is None
    assert host.calls == [
        Call("tk.Tk", (), {}),
        Call("root.withdraw", (), {}),
        Call("root.attributes", ("-topmost", True), {}),
        Call("messagebox.showinfo", ("Quorvane", "The wait option doesn't work on Pragmatic tables. "),
             {"parent": fake.root}),
        Call("time.sleep", (1,), {}),
        Call("root.destroy", (), {}),
        Call("os._exit", (0,), {}),
    ]  # and nothing of the run after the exit
    assert type(host.calls[4].args[0]) is int


@pytest.mark.parametrize("table_name, scan_times", [("Pragmatic Roulette Classic", 0), (TABLE, 2)])
def test_no_refusal_without_the_wait_or_on_other_tables(host, table, monkeypatch, table_name, scan_times):
    fake = FakeTk(host)
    for name in ("tk", "messagebox"):
        monkeypatch.setattr(Quorvane, name, getattr(fake, name))
    table([1])
    play(table=table_name, number=options(scan_times=scan_times), goal=1)
    assert not [call for call in host.calls if call.service.startswith(("tk.", "root.", "messagebox."))]
    assert host.called("send_email")


SANITIZER_VARIABLES = ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "PYTHONMALLOC")


@pytest.fixture(scope="module")
def virtual_display():
    """An X display of its own (Xvfb) for a real Tk window. Under CI it must start."""
    in_ci = os.environ.get("CI") == "true"

    def unavailable(reason):
        if in_ci:
            pytest.fail(f"{reason}; CI must run this test (.ci/install-test-tools installs xvfb)")
        pytest.skip(f"{reason}, so the real Tk box cannot be shown; install with: apt-get install xvfb (as root; "
                    "make test does it when run as root)")

    xvfb = shutil.which("Xvfb")
    if xvfb is None:
        unavailable("Xvfb is not installed")
    # The X server is a foreign program: it must not get the sanitizer runtime of `make sanitize`.
    environment = {name: value for name, value in os.environ.items() if name not in SANITIZER_VARIABLES}
    read_end, write_end = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "800x600x24"],
                              pass_fds=(write_end,), env=environment, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        display = announced.readline().strip()
    if not display:
        server.wait()
        unavailable(f"Xvfb did not start (exit status {server.returncode})")
    yield f":{display}"
    server.terminate()
    server.wait()


REFUSAL_UNDER_REAL_TK = """
    import json, os, sys, tkinter, types

    def host_module(name):
        module = types.ModuleType(name)
        def any_service(service):
            print(f"host used: {name}.{service}", flush=True)
            return lambda *args, **kwargs: None
        module.__getattr__ = any_service
        return module

    sys.modules["Spinwright"] = host_module("Spinwright")
    sys.modules["Live_Graph"] = host_module("Live_Graph")
    import Quorvane

    class ClosingTk(tkinter.Tk):
        # A real root window, which reads the information box it parents and presses its OK button.
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self.after(300, self.read_and_close_box)

        def read_and_close_box(self):
            box = ".__tk__messagebox"
            try:
                print(json.dumps({"title": self.tk.call("wm", "title", box),
                                  "message": self.tk.call(box + ".msg", "cget", "-text"),
                                  "root": self.state()}), flush=True)
                self.tk.call(box + ".ok", "invoke")
            except Exception as error:
                print("no information box:", error, flush=True)
                os._exit(3)

        def attributes(self, *args):
            print("attributes", list(args), flush=True)
            return super().attributes(*args)

        def destroy(self):
            print("root destroyed", flush=True)
            super().destroy()

    tkinter.Tk = ClosingTk
    Quorvane.Quorvane_Strategy("Casino", "Pragmatic Roulette Classic", "USD", 1, 100, 5, 50,
                               ["Zephrant Red", "Zephrant FTW dozens", 2], "player@example.com", "v2", False)
    print("the run went on", flush=True)
"""


def test_the_refusal_shows_a_real_tk_box_and_ends_the_process(virtual_display, tmp_path):
    outcome = subprocess.run([sys.executable, "-c", textwrap.dedent(REFUSAL_UNDER_REAL_TK)], cwd=tmp_path,
                             env={**os.environ, "DISPLAY": virtual_display}, capture_output=True, text=True,
                             timeout=60, check=False)
    assert outcome.returncode == 0, outcome.stderr
    lines = outcome.stdout.splitlines()
    assert lines[0] == "attributes ['-topmost', True]"
    assert json.loads(lines[1]) == {"title": "Quorvane", "message": "The wait option doesn't work on Pragmatic tables. ",
                                    "root": "withdrawn"}
    assert lines[2:] == ["root destroyed"]  # no host service, no return to the caller


# --- set-up: money, light mode, statistics window ---------------------------------------

@pytest.mark.parametrize("initial_balance, goal, max_loss, balance", [
    (100, 5, 50, 100),
    (2.675, 0.125, 1.005, 2.67),
    (100.0, 5, 50, 100.0),
])
def test_money_is_rounded_to_cents_and_an_integer_stays_an_integer(host, table, initial_balance, goal, max_loss,
                                                                   balance):
    table([])
    with pytest.raises(ScriptExhausted):
        play(initial_balance=initial_balance, goal=goal, max_loss=max_loss, base_unit=0.01)
    (chip,) = host.called("click_at_base_unit")
    assert chip.args[4:6] == (balance, balance)
    assert type(chip.args[4]) is type(balance) and type(chip.args[5]) is type(balance)


def test_the_goal_is_rounded_before_the_loop(host, table):
    # 0.125 rounds to 0.12, so one win of 0.12 meets the goal
    table([1])
    play(base_unit=0.12, goal=0.125)
    assert host.called("save_data")[0].args[0][5] == 0.12
    assert final_balance(host) == 100.12


def test_light_mode_is_waited_out_with_one_mute_and_two_messages(host, table):
    table([1])
    host.answer("is_light", answers=[True, True, True, False])
    play(goal=1)
    assert host.services()[:10] == ["max_bets", "is_light", "mute", "speak_message", "time.sleep", "speak_message",
                                    "is_light", "is_light", "is_light", "can_I_bet"]
    assert host.called("mute") == [Call("mute", (CASINO, TABLE), {})]
    assert host.called("time.sleep")[0] == Call("time.sleep", (7,), {})


def test_no_light_mode_no_message(host, table):
    table([1])
    play(goal=1)
    assert host.called("mute") == host.called("speak_message") == []


def test_live_statistics_window_is_fed_through_the_run(host, table):
    table([2, 1, 14])  # a loss, a win, a winning dozen bet
    play(liveStats=True, goal=1, number=options(dozen_bet="Zephrant Plague"))
    window = [call for call in host.calls if call.service.startswith("LiveGraph")]
    assert window == [
        Call("LiveGraph", ("Live Stats", "Quorvane", "assets/Spinwright_logo.ico", 100), {}),
        Call("LiveGraph.update_graph", ("Quorvane", [0], [100], 0), {}),
        Call("LiveGraph.keep_alive", (), {}),
        # the first pass draws nothing
        Call("LiveGraph.update_graph", ("Quorvane", [0, 1], [100, 99], 1), {}),
        Call("LiveGraph.keep_alive", (), {}),
        Call("LiveGraph.update_graph", ("Quorvane", [0, 1, 2], [100, 99, 100], 2), {}),
        Call("LiveGraph.keep_alive", (), {}),
        Call("LiveGraph.update_graph", ("Quorvane", [0, 1, 2, 3], [100, 99, 100, 101.0], 0), {}),
        Call("LiveGraph.keep_alive", (), {}),
        Call("LiveGraph.run", (), {}),
    ]
    assert host.services()[-2:] == ["send_email", "LiveGraph.run"]
    assert host.services().index("LiveGraph.update_graph") < host.services().index("can_I_bet")


def test_without_live_statistics_no_window_at_all(host, table):
    table([2, 1, 14])
    play(liveStats=False, goal=1, number=options(dozen_bet="Zephrant Plague"))
    assert not [call for call in host.calls if call.service.startswith("LiveGraph")]


# --- the betting cycle ---------------------------------------------------------------------

def test_a_whole_one_spin_run_makes_exactly_these_calls(host, table):
    table([3])
    result = Quorvane.Quorvane_Strategy(CASINO, TABLE, "USD", 1, 100, 1, 50, options(), "player@example.com", "v2",
                                        False)
    assert result is None
    assert host.calls == [
        Call("max_bets", (CASINO, TABLE), {}),
        Call("is_light", (CASINO, TABLE), {}),
        Call("can_I_bet", (CASINO, TABLE, "odd"), {}),
        Call("find_best_combination", (CASINO, TABLE, "USD", 1, "v2"), {}),
        Call("click_at_base_unit", (CASINO, TABLE, "USD", 1, 100, 100, "v2"), {}),
        Call("click_on_red", (CASINO, TABLE), {}),
        Call("bet_time_closed", (CASINO, TABLE, "odd"), {}),
        Call("can_I_bet", (CASINO, TABLE, "odd"), {}),
        Call("time.sleep", (0.5,), {}),
        Call("result_check", (CASINO, TABLE, 1), {}),
        Call("format_time", (0,), {}),
        Call("save_balance", ([0, 1],), {}),
        Call("save_balance", ([100, 101],), {}),
        Call("save_data", (["05/03/2026", CASINO, "Quorvane", 1, 100, 1, 101, "Won", "0 seconds"],), {}),
        Call("send_email", (CASINO, TABLE, "player@example.com", "Won", "USD", 1, 100, 101, 1, "0 seconds",
                            "Quorvane"), {"from_addr": "support@quorvane.example"}),
    ]


def test_a_pass_with_betting_closed_places_nothing_and_ends_the_first_spin(host, table, selection):
    table([], history=[7])
    host.answer("can_I_bet", answers=[False, True])
    host.answer("bet_time_closed", answers=[False])
    with pytest.raises(ScriptExhausted):
        play(number=options("Zephrant Black", scan_times=2))
    assert host.services()[2:5] == ["can_I_bet", "bet_time_closed", "can_I_bet"]
    (scan,) = host.called("scan_n_numbers")
    assert scan.args[8] is False  # the second pass is no first spin any more
    assert host.called("save_balance") == []


def test_a_scan_comes_before_the_chips_and_leaves_the_option(host, table):
    table([1])
    with pytest.raises(ScriptExhausted):
        play(number=options("Zephrant Black", scan_times=4))
    assert host.services()[3:6] == ["scan_n_numbers", "find_best_combination", "click_at_base_unit"]
    assert host.called("scan_n_numbers") == [
        Call("scan_n_numbers", (CASINO, TABLE, "USD", 100, 100, "v2", "Zephrant Black", 4, True), {})]
    assert bets(host) == [(True, 100, 1, ("black",)), (False, 99, 1, ("black",))]


def test_any_even_bet_takes_the_scanned_chance_and_its_window_option(host, table, selection, capsys):
    selection.all_chances_answers = ["Zephrant Black", "Zephrant Even"]
    table([1, 2, 14, 4])  # black loses, black wins, the dozen bet wins, even wins
    play(number=options("Zephrant Any Even Bet", "Zephrant Plague", 2), goal=2)
    assert capsys.readouterr().out == "scanning...\ndone\nscanning...\ndone\n"
    assert bets(host) == [
        (True, 100, 1, ("black",)),
        (False, 99, 1, ("black",)),  # a loss keeps the scanned chance, without a new scan
        (False, 100, 1.0, (2, 3)),
        (True, 101.0, 1, ("even",)),  # the win restored "Zephrant Any Even Bet": scanned again
    ]
    windows = [call.args[2] for call in host.calls if call.service in ("can_I_bet", "bet_time_closed")]
    assert windows[-2:] == ["even", "even"]


def test_a_follow_option_asks_the_selector_for_every_chip(host, table):
    table([], history=[22, 5])
    with pytest.raises(ScriptExhausted):
        play(number=options("Zephrant FTW Parity"), base_unit=3)
    assert [call.service for call in host.calls if call.service != "result_check"][2:9] == [
        "can_I_bet", "find_best_combination", "click_at_base_unit",
        "bet_on_last_parity", "click_on_even", "bet_on_last_parity", "click_on_even",
    ]
    selections = host.called("bet_on_last_parity")
    assert [call.args for call in selections] == [(CASINO, TABLE, True, 37, [])] * 3
    assert host.called("bet_time_closed")[0].args[2] == "even"  # the option follows the chosen chance


def test_a_follow_selector_without_a_last_hit_is_asked_as_on_the_first_spin(host, table):
    table([], history=[0, 13])
    host.answer("can_I_bet", answers=[False, True])
    host.answer("bet_time_closed", answers=[False])
    with pytest.raises(ScriptExhausted):
        play(number=options("Zephrant FTW Range"))
    assert [call.args[2:4] for call in host.called("bet_on_last_range")] == [(False, 37), (True, 37)]
    assert host.called("click_on_first_half") == [Call("click_on_first_half", (CASINO, TABLE), {})]


@pytest.mark.parametrize("first_pass_open, asked", [(True, [True]), (False, [False, True])])
def test_a_follow_selector_that_finds_nothing_is_an_error_before_any_charge(host, table, monkeypatch,
                                                                            first_pass_open, asked):
    answered = []

    def nothing_to_follow(casino, table, just_start, result, results):
        answered.append(just_start)

    monkeypatch.setattr(Quorvane, "bet_on_last_color", nothing_to_follow)
    table([])
    host.answer("can_I_bet", answers=[first_pass_open] if first_pass_open else [False, True])
    host.answer("bet_time_closed", answers=[] if first_pass_open else [False])
    with pytest.raises(RuntimeError, match="'Zephrant FTW Color' found no last hit to follow"):
        play(number=options("Zephrant FTW Color"))
    assert answered == asked
    assert host.services()[-1] == "click_at_base_unit"


def unpacking_error(value):
    """The error and message of `first, second = value`."""
    try:
        first, second = value
    except (TypeError, ValueError) as error:
        return type(error), str(error)
    raise AssertionError(f"{value!r} unpacks into two")


# Answers of a replaced follow selector that are no pair, each made afresh for every use.
NO_PAIR_ANSWERS = {
    "an endless iterator": itertools.count,
    "an iterator of three": lambda: iter([[1, 3], "Zephrant Red", "a third"]),
    "a tuple of one": lambda: ([1, 3],),
    "no iterable": lambda: 5,
}


@pytest.mark.parametrize("answer", NO_PAIR_ANSWERS.values(), ids=NO_PAIR_ANSWERS)
def test_a_follow_selectors_answer_unpacks_as_a_pair_assignment_does(host, table, monkeypatch, answer):
    monkeypatch.setattr(Quorvane, "bet_on_last_color", lambda *args: answer())
    table([])
    error, message = unpacking_error(answer())
    with pytest.raises(error) as raised:
        play(number=options("Zephrant FTW Color"))
    assert str(raised.value) == message


def test_a_chip_entry_of_the_host_unpacks_as_a_pair_assignment_does(host, table):
    class CombinationWithEndlessEntry:
        def items(self):
            return [itertools.count()]

    table([])
    host.answer("find_best_combination", CombinationWithEndlessEntry())
    with pytest.raises(ValueError) as raised:
        play()
    assert str(raised.value) == "too many values to unpack (expected 2)"


def test_a_scan_choosing_no_even_money_chance_places_and_charges_nothing(host, table, selection):
    selection.all_chances_answers = ["Zephrant Green"]
    table([])
    with pytest.raises(ValueError, match="no chip can be placed on 'Zephrant Green'"):
        play(number=options("Zephrant Any Even Bet", scan_times=3))
    assert host.called("find_best_combination") == []


def test_chips_of_several_values_are_selected_in_the_hosts_order(host, table):
    table([], fibonacci=DISTINCT_STEPS)
    host.answer("find_best_combination", {0.5: 2, 5: 1, 1: 3})
    with pytest.raises(ScriptExhausted):
        play(base_unit=9)
    assert [(call.service, call.args[3:4]) for call in host.calls
            if call.service in ("click_at_base_unit", "click_on_red")] == [
        ("click_at_base_unit", (0.5,)), ("click_on_red", ()), ("click_on_red", ()),
        ("click_at_base_unit", (5,)), ("click_on_red", ()),
        ("click_at_base_unit", (1,)), ("click_on_red", ()), ("click_on_red", ()), ("click_on_red", ()),
    ]


# The dozen bet comes after a loss on 20 and a win on 14; the history reads that follow are
# scripted, then the dozen result, which wins.
@pytest.mark.parametrize("reads, dozens, dozen_result", [
    ([14, 20, 0, 30], [2, 3], 15),
    ([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1], [1, 2], 3),
    ([0] * 12 + [30], [3, 1], 27),
    ([0, 0, 36] + [0] * 10, [3, 1], 27),
    ([0] * 13, [1, 3], 5),
])
def test_dozens_follow_the_last_two_distinct_dozens_of_the_history(host, table, reads, dozens, dozen_result):
    table([20, 14, dozen_result])
    host.answer("result_check", answers=[20, 14, *reads, dozen_result])
    play(goal=1)
    dozen_pass = host.calls[[i for i, call in enumerate(host.calls) if call.service == "can_I_bet"][4] + 1:]
    reading = 2 * len(reads)
    assert dozen_pass[:reading] == [
        call for k in range(1, len(reads) + 1)
        for call in (Call("time.sleep", (0.5,), {}), Call("result_check", (CASINO, TABLE, k), {}))]
    clicks = dozen_pass[reading:reading + 6]
    assert clicks == [
        Call("find_best_combination", (CASINO, TABLE, "USD", 1.0, "v2"), {}),
        Call("click_at_base_unit", (CASINO, TABLE, "USD", 1, 100, 100, "v2"), {}),
        Call("click_on_twelve", (CASINO, TABLE, dozens[0]), {}),
        Call("time.sleep", (0.01,), {}),
        Call("click_on_twelve", (CASINO, TABLE, dozens[1]), {}),
        Call("time.sleep", (0.01,), {}),
    ]
    assert final_balance(host) == 101.0


def test_stake_us_takes_the_dozens_from_the_runs_own_results(host, table):
    table([5, 0, 30])
    with pytest.raises(ScriptExhausted):
        play(casino="Stake_us", goal=10)
    assert {call.args[2] for call in host.called("result_check")} == {1}
    assert [call.args[2] for call in host.called("click_on_twelve")] == [3, 1]
    assert bets(host)[-1] == (False, 101, 1.0, (3, 1))


def test_plague_bets_the_two_dozens_without_the_last_result(host, table):
    table([20, 14])
    with pytest.raises(ScriptExhausted):
        play(number=options(dozen_bet="Zephrant Plague"))
    assert bets(host)[-1] == (False, 100, 1.0, (1, 3))
    assert not [call for call in host.called("result_check") if call.args[2] != 1]


def test_the_dozen_choice_asks_the_modules_get_dozen(host, table, monkeypatch):
    monkeypatch.setattr(Quorvane, "get_dozen", lambda result: 3)
    table([20, 14])
    with pytest.raises(ScriptExhausted):
        play(number=options(dozen_bet="Zephrant Plague"))
    assert bets(host)[-1][3] == (1, 2)


# After a loss on 20 and a win on 14 the dozen stake is twice the base unit; the dozen bet loses.
@pytest.mark.parametrize("base_unit, dozen_amount, balance_before, balance_after", [
    (2.5, 2.5, 100.0, 95.0),
    (0.025, 0.03, 100.0, 99.95),  # 0.025 is stored a little above it: each half rounds up, 0.05 is charged
])
def test_each_dozen_gets_half_the_stake_and_the_whole_stake_is_charged(host, table, base_unit, dozen_amount,
                                                                      balance_before, balance_after):
    table([20, 14, 0])
    with pytest.raises(ScriptExhausted):
        play(base_unit=base_unit, number=options(dozen_bet="Zephrant Plague"))
    placed = bets(host)
    assert placed[2][1:] == (balance_before, dozen_amount, (1, 3))
    assert placed[3][1] == balance_after


@pytest.mark.parametrize("initial_balance, max_loss, goal, max_color, passes", [
    (100, 10, 5, 1000, 1),  # 100 >= 90 + 1
    (100, 0.5, 5, 1000, 0),  # the first stake would break the loss limit
    (100, 50, 0, 1000, 0),  # the goal is met before the first bet
    (100, 50, 5, 0.5, 0),  # the stake is above the table's limit
])
def test_the_loop_runs_while_the_stake_fits_the_limits(host, table, initial_balance, max_loss, goal, max_color,
                                                       passes):
    table([2] * passes, max_color=max_color)
    host.answer("fibonacci", using=lambda step: 20)  # the next stake after a loss breaks every limit
    play(initial_balance=initial_balance, max_loss=max_loss, goal=goal)
    assert len(host.called("can_I_bet")) == 2 * passes


def test_a_stake_at_the_loss_limit_is_still_bet(host, table):
    table([2, 2])  # 100 -> 99 -> 98; the stake 1 then 1 (fibonacci 1, 1)
    play(max_loss=2)
    assert [placed[1] for placed in bets(host)] == [100, 99]


# --- settlement and progression --------------------------------------------------------------

# "Zephrant Red" with a wait of 2 and the dozens of "Zephrant Plague"; multipliers 1, 2, 3, 5, ...
# Each bet: (waited for a start signal, balance before it, stake, what was bet).
TRANSITIONS = {
    "even-money loss, signal armed -> progression runs": (
        [2], [(True, 100, 1, ("red",)), (False, 99, 2, ("red",))]),
    "even-money loss, progression running -> climbs on": (
        [2, 4], [(True, 100, 1, ("red",)), (False, 99, 2, ("red",)), (False, 97, 3, ("red",))]),
    "the zero is an even-money loss, half refunded": (
        [0], [(True, 100, 1, ("red",)), (False, 99.5, 2, ("red",))]),
    "even-money win at step 0 -> signal armed again": (
        [1], [(True, 100, 1, ("red",)), (True, 101, 1, ("red",))]),
    "even-money win after a loss -> dozens at twice the stake": (
        [2, 1], [(True, 100, 1, ("red",)), (False, 99, 2, ("red",)), (False, 101, 2.0, (2, 3))]),
    "even-money win after two losses -> dozens at twice the stake": (
        [2, 2, 1], [(True, 100, 1, ("red",)), (False, 99, 2, ("red",)), (False, 97, 3, ("red",)),
                    (False, 100, 3.0, (2, 3))]),
    "dozen win -> step 0, signal armed": (
        [2, 1, 14], [(True, 100, 1, ("red",)), (False, 99, 2, ("red",)), (False, 101, 2.0, (2, 3)),
                     (True, 103.0, 1, ("red",))]),
    "dozen loss -> one step more, signal armed": (
        [2, 1, 5], [(True, 100, 1, ("red",)), (False, 99, 2, ("red",)), (False, 101, 2.0, (2, 3)),
                    (True, 97, 3, ("red",))]),
    "dozen loss on the zero -> one step more, no refund": (
        [2, 1, 0], [(True, 100, 1, ("red",)), (False, 99, 2, ("red",)), (False, 101, 2.0, (2, 3)),
                    (True, 97, 3, ("red",))]),
}


@pytest.mark.parametrize("results, expected", TRANSITIONS.values(), ids=TRANSITIONS.keys())
def test_settlement_moves_the_phase_and_the_progression(host, table, results, expected):
    table(results, fibonacci=DISTINCT_STEPS, la_partage=True)
    with pytest.raises(ScriptExhausted):
        play(number=options("Zephrant Red", "Zephrant Plague", 2), goal=10)
    assert bets(host) == expected


def test_a_loss_asks_for_the_la_partage_tables_then_the_next_multiplier(host, table):
    table([2])
    with pytest.raises(ScriptExhausted):
        play()
    after_result = host.services()[host.services().index("result_check") + 1:]
    assert after_result[:3] == ["la_partage_tables", "fibonacci", "can_I_bet"]
    assert host.called("fibonacci") == [Call("fibonacci", (1,), {})]


@pytest.mark.parametrize("base_unit, la_partage, balance, stake", [
    (2.5, True, 98.75, 5.0),  # half of 2.5 comes back
    (0.75, True, 99.25 + 0.38, 1.5),  # 0.375 rounds to 0.38
    (0.75, False, 99.25, 1.5),  # no refund outside the la partage tables
])
def test_the_zero_returns_half_the_even_money_stake_on_la_partage_tables(host, table, base_unit, la_partage,
                                                                         balance, stake):
    table([0], fibonacci=DISTINCT_STEPS, la_partage=la_partage)
    with pytest.raises(ScriptExhausted):
        play(base_unit=base_unit, number=options("Zephrant Black"))
    assert bets(host)[1] == (False, balance, stake, ("black",))


def test_no_refund_on_a_nonzero_loss_at_a_la_partage_table(host, table):
    table([1], la_partage=True)
    with pytest.raises(ScriptExhausted):
        play(base_unit=2, number=options("Zephrant Black"))
    assert bets(host)[1][1] == 98


def test_a_dozen_bet_of_6_pays_9(host, table):
    table([20, 14, 5])
    with pytest.raises(ScriptExhausted):
        play(base_unit=3, goal=10, number=options(dozen_bet="Zephrant Plague"))
    placed = bets(host)
    assert placed[2] == (False, 100, 3.0, (1, 3))
    assert placed[3][1] == 100 - 6 + 9


# A multiplier of 1.0 for step 0 makes the stake after a dozen win a float: a plain win at step 0
# sets the stake to the base unit again (an int), a follow win leaves it as it was.
@pytest.mark.parametrize("number, results, history, stake", [
    (options("Zephrant Even", "Zephrant Plague"), [3, 4, 14, 16], [], 1),
    (options("Zephrant FTW Parity", "Zephrant Plague"), [3, 5, 14, 16], [2], 1.0),
])
def test_a_win_at_step_0_resets_the_stake_only_for_plain_options(host, table, number, results, history, stake):
    table(results, history=history, fibonacci=[1.0, *DISTINCT_STEPS[1:]])
    with pytest.raises(ScriptExhausted):
        play(number=number, goal=20)
    placed = bets(host)
    assert [bet[2] for bet in placed] == [1, 2, 2.0, 1.0, stake]
    assert type(placed[-1][2]) is type(stake)


def test_a_follow_loss_climbs_like_a_plain_loss(host, table):
    table([3, 10], history=[8], fibonacci=DISTINCT_STEPS)
    with pytest.raises(ScriptExhausted):
        play(number=options("Zephrant FTW Color"), goal=20)
    assert bets(host) == [(False, 100, 1, ("black",)), (False, 99, 2, ("red",)), (False, 97, 3, ("black",))]


def test_results_of_betting_closed_but_not_reopened_are_not_read(host, table):
    table([2])
    host.answer("can_I_bet", answers=[True, False, True, True])
    with pytest.raises(ScriptExhausted):
        play()
    assert host.services()[2:9] == ["can_I_bet", "find_best_combination", "click_at_base_unit", "click_on_red",
                                    "bet_time_closed", "can_I_bet", "can_I_bet"]
    assert host.called("result_check") == []
    assert [placed[1] for placed in bets(host)] == [100, 99]  # bet again before any result


# (options, the result of the spin nothing stood on, then the losing results of the bets)
@pytest.mark.parametrize("number, unbet_result, losses", [
    (options("Zephrant Red"), 1, [2, 2]),
    (options("Zephrant Red"), 2, [2, 2]),
    (options("Zephrant Red"), 0, [2, 2]),
    (options("Zephrant FTW Color"), 13, [1, 1]),
])
def test_a_spin_decided_while_nothing_stands_is_watched_but_not_settled(host, table, number, unbet_result, losses):
    # Betting was closed when the first pass asked, yet the spin is then decided: no chip stood
    # on it, so it neither pays nor costs, and the progression does not move.
    table([unbet_result, *losses], history=[13], fibonacci=DISTINCT_STEPS, la_partage=True)
    host.answer("can_I_bet", answers=[False, True, True, True, True, True])
    with pytest.raises(ScriptExhausted):
        play(number=number)
    assert [(balance, stake) for _, balance, stake, _ in bets(host)] == [(100, 1), (99, 2)]
    assert [call.args[2] for call in host.called("result_check")][:3] == [1, 1, 1]


def test_a_follow_option_settles_nothing_before_its_first_chip(host, table):
    # Betting closed on the first pass, yet the spin is decided: no chance was chosen, so no bet stands.
    table([13], history=[13])
    host.answer("can_I_bet", answers=[False, True, True])
    with pytest.raises(ScriptExhausted):
        play(number=options("Zephrant FTW Color"))
    assert bets(host) == [(False, 100, 1, ("black",))]


# --- run end ---------------------------------------------------------------------------------

# (run, table, scripted results, outcome, final balance)
OUTCOMES = {
    "goal met": (dict(goal=1), {}, [1], "Won", 101),
    "goal met before any bet": (dict(goal=0), {}, [], "Won", 100),
    "loss limit reached": (dict(max_loss=2), {}, [2, 2], "Lost", 98),
    "stake above the table limit": (dict(), dict(max_color=1), [2, 2], "Table Limit", 98),
    "nothing bet": (dict(max_loss=0.5), {}, [], "Tied", 100),
    "back at the start when the loss limit stops the run": (
        dict(max_loss=1), dict(fibonacci=DISTINCT_STEPS), [1, 2], "Tied", 100),
}


@pytest.mark.parametrize("given, table_given, results, outcome, balance", OUTCOMES.values(), ids=OUTCOMES.keys())
def test_the_outcome_is_classified(host, table, given, table_given, results, outcome, balance):
    table(results, **table_given)
    play(**given)
    (report,) = host.called("send_email")
    assert report.args[3] == outcome
    assert report.args[7] == balance


def test_records_and_report_carry_the_runs_values_and_types(host, table, clock, monkeypatch):
    times = iter([1000.0, 1125.9])
    monkeypatch.setattr(clock, "time", lambda: next(times))
    table([2, 1, 14])
    play(base_unit=1, initial_balance=100, goal=1, number=options(dozen_bet="Zephrant Plague"))
    spins, balances = host.called("save_balance")
    assert spins.args == ([0, 1, 2, 3],)
    assert balances.args == ([100, 99, 100, 101.0],)
    assert [type(value) for value in balances.args[0]] == [int, int, int, float]
    assert host.called("format_time") == [Call("format_time", (125,), {})]
    (record,) = host.called("save_data")
    assert record.args == (["05/03/2026", CASINO, "Quorvane", 1, 100, 1, 101.0, "Won", "125 seconds"],)
    assert [type(value) for value in record.args[0][3:7]] == [int, int, int, float]
    (report,) = host.called("send_email")
    assert report == Call("send_email", (CASINO, TABLE, "player@example.com", "Won", "USD", 1, 100, 101.0, 1,
                                         "125 seconds", "Quorvane"), {"from_addr": "support@quorvane.example"})


def test_the_base_unit_is_recorded_as_the_caller_gave_it(host, table):
    table([1])
    play(base_unit=0.333, goal=0.2)
    assert host.called("save_data")[0].args[0][3] == 0.333
    assert host.called("find_best_combination")[0].args[3] == 0.33


@pytest.mark.parametrize("configured, sender", [
    (None, "support@quorvane.example"),
    ("", "support@quorvane.example"),
    ("reports@casino.example", "reports@casino.example"),
])
def test_the_sender_address_is_a_setting(host, table, monkeypatch, configured, sender):
    if configured is None:
        monkeypatch.delenv("QUORVANE_FROM_ADDR", raising=False)
    else:
        monkeypatch.setenv("QUORVANE_FROM_ADDR", configured)
    table([1])
    play(goal=1)
    assert host.called("send_email")[0].kwargs == {"from_addr": sender}


def test_a_failing_record_stops_the_report(host, table):
    table([1])

    def disk_full(record):
        raise OSError("disk full")

    host.answer("save_data", using=disk_full)
    with pytest.raises(OSError, match="disk full"):
        play(goal=1, liveStats=True)
    assert host.called("send_email") == host.called("LiveGraph.run") == []


# --- whole runs --------------------------------------------------------------------------------

@pytest.fixture(params=["stand-ins", "module selectors"])
def selectors(request, monkeypatch, host):
    """The whole runs play once with the stand-ins and once with the module's own selectors and scans."""
    if request.param == "stand-ins":
        Selection(host).install(monkeypatch)


WHOLE_RUNS = [(even_bet, dozen_bet, scan_times)
              for even_bet, scan_times in [*((option, 0) for option in PLAIN_OPTIONS),
                                           ("Zephrant Red", 3), ("Zephrant Odd", 2),
                                           *((option, 0) for option in FOLLOW_OPTIONS),
                                           ("Zephrant Any Even Bet", 2)]
              for dozen_bet in ("Zephrant FTW dozens", "Zephrant Plague")]


@pytest.mark.parametrize("la_partage", [False, True], ids=["plain table", "la partage table"])
@pytest.mark.parametrize("even_bet, dozen_bet, scan_times", WHOLE_RUNS)
def test_a_whole_run_ends_with_the_tables_own_tally(host, clock, selectors, even_bet, dozen_bet, scan_times,
                                                    la_partage):
    wheel = random.Random(f"{even_bet}/{dozen_bet}/{scan_times}/{la_partage}")
    history = [wheel.randrange(37) for _ in range(40)]
    table = ScriptedTable(host, [wheel.randrange(37) for _ in range(5000)], history=history, la_partage=la_partage,
                          max_color=100000)
    # A loss limit deep enough that the progression reaches the dozen phase before a losing streak ends the run.
    play(number=options(even_bet, dozen_bet, scan_times), base_unit=2, initial_balance=5000, goal=80, max_loss=4000,
         liveStats=True)
    (report,) = host.called("send_email")
    outcome, balance = report.args[3], report.args[7]
    assert balance == pytest.approx(table.balance(5000), abs=1e-9)
    assert outcome in ("Won", "Lost")
    assert (balance >= 5080) == (outcome == "Won")
    assert host.called("click_on_twelve"), "the run never reached the dozen phase"
    assert host.called("save_balance")[1].args[0][-1] == balance


@pytest.mark.parametrize("even_bet, scan_times", [
    ("Zephrant High", 0), ("Zephrant Odd", 2), ("Zephrant FTW Color", 0), ("Zephrant FTW Range", 0),
    ("Zephrant Any Even Bet", 2),
])
def test_a_whole_stake_us_run_ends_with_the_tables_own_tally(host, clock, even_bet, scan_times):
    # The module's own selectors and scans: on "Stake_us" they too read only the latest result.
    wheel = random.Random(f"Stake_us/{even_bet}/{scan_times}")
    table = ScriptedTable(host, [wheel.randrange(37) for _ in range(5000)], history=[wheel.randrange(37)],
                          max_color=100000)
    play(casino="Stake_us", number=options(even_bet, "Zephrant FTW dozens", scan_times), base_unit=2,
         initial_balance=5000, goal=80, max_loss=4000)
    assert final_balance(host) == pytest.approx(table.balance(5000), abs=1e-9)
    assert {call.args[2] for call in host.called("result_check")} == {1}
    assert host.called("click_on_twelve")


# --- reference leaks -----------------------------------------------------------------------------

LEAK_BINDINGS = ("Spinwright", "Live_Graph", "time", "datetime", "print", *FOLLOWED_AREAS, "scan_n_numbers",
                 "scan_n_numbers_all_even_bets")


@pytest.fixture
def short_run(monkeypatch):
    """One short run on a fresh fake host bound straight into the module; the bindings are
    restored after the test. `nothing_to_follow` makes the follow selectors answer None. The
    console lines go nowhere: captured output would grow with every run."""
    for name in LEAK_BINDINGS:
        monkeypatch.setattr(Quorvane, name, getattr(Quorvane, name, None), raising=False)

    def run(nothing_to_follow=False, **given):
        host = FakeHost()
        Quorvane.Spinwright, Quorvane.Live_Graph = host.spinwright, host.live_graph
        Quorvane.time, Quorvane.datetime = FakeClock(host), FixedDatetime
        Quorvane.print = lambda *args: None
        stand_ins = Selection(host)
        for name in FOLLOWED_AREAS:
            setattr(Quorvane, name, (lambda *args: None) if nothing_to_follow else stand_ins.follow(name))
        Quorvane.scan_n_numbers = stand_ins.scan_n_numbers
        Quorvane.scan_n_numbers_all_even_bets = stand_ins.scan_all_chances
        ScriptedTable(host, [2, 1, 14, 0, 3, 20, 1, 5], history=[5, 0, 7])
        return play(**given)

    return run


@pytest.mark.parametrize("given", [
    dict(number=options("Zephrant Red", "Zephrant FTW dozens", 2), goal=3, liveStats=True),
    dict(number=options("Zephrant FTW Color", "Zephrant Plague", 0), goal=3),
    dict(number=options("Zephrant Any Even Bet", "Zephrant Plague", 2), goal=3),
    dict(number=options("Zephrant Pink")),
    dict(number=options("Zephrant Any Even Bet", "Zephrant Plague", 0)),
    dict(number=options("Zephrant FTW Range"), nothing_to_follow=True),
], ids=["plain", "follow", "any even bet", "unknown option", "any even bet without wait", "nothing to follow"])
def test_a_repeated_run_keeps_no_references(short_run, assert_no_leak, given):
    assert_no_leak(lambda: short_run(**given), repeat=500)


def test_runs_from_form_data_keep_no_references(short_run, assert_no_leak, appdata, monkeypatch):
    def form_run():
        write_form(appdata, "Zephrant Black", "Zephrant Plague", wait="1")
        return short_run(number=0, goal=3)

    assert_no_leak(form_run, repeat=500)
    monkeypatch.delenv("APPDATA")
    assert_no_leak(lambda: short_run(number=0), repeat=500)
