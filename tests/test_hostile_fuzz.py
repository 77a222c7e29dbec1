"""Both modules' public functions called with arguments of every kind, by a host whose services
raise, answer nonsense or call back into the module, while objects compare, hash, count and
iterate by running code that empties the containers holding them, replaces or deletes the
module's globals, or calls the module again.

Whatever happens, a call returns or raises an ordinary Python exception: never SystemError
(an error left set, or a C API call misused), never a crash (the sanitizer build aborts on any
invalid memory access), and it leaves the reference counts of its arguments as they were.
Every call is cut short by a timer signal after a few hundredths of a second, which the module
must heed like any Python code; the example database is kept out of the repository.
"""

import faulthandler
import gc
import itertools
import os
import random
import signal
import sys
import types
from collections import Counter
from dataclasses import dataclass, field
from decimal import Decimal
from fractions import Fraction
from typing import Any, Callable

import pytest
from hypothesis import HealthCheck, currently_in_test_context, event, given, settings
from hypothesis import strategies as st

import Quorvane
from conftest import SPINWRIGHT_SERVICES
from installer_support import copy_interface, installer_in_this_process

FUZZ = settings(max_examples=60, deadline=None, database=None,
                suppress_health_check=[HealthCheck.function_scoped_fixture, HealthCheck.too_slow,
                                       HealthCheck.data_too_large])
TIME_LIMIT = 0.05  # seconds a call may run before the timer's signal interrupts it
WATCHDOG = 60  # seconds after which a call deaf to the signal ends the process, with a traceback

OPTION_VALUES = ["Zephrant Red", "Zephrant Black", "Zephrant Even", "Zephrant Odd", "Zephrant Low", "Zephrant High",
                 "Zephrant FTW Color", "Zephrant FTW Parity", "Zephrant FTW Range", "Zephrant Any Even Bet",
                 "Zephrant FTW dozens", "Zephrant Plague"]
PLAUSIBLE = OPTION_VALUES + ["Stake_us", "Kelmora Live", "Auto Roulette", "Pragmatic Roulette Classic", "odd"]
QUORVANE_GLOBALS = sorted(name for name in vars(Quorvane) if not name.startswith("__"))


class Boom(Exception):
    """What the hostile objects and services raise."""


class Interrupted(Exception):
    """What the timer's signal raises in a call that ran too long."""


# === hostile objects ======================================================================

@dataclass
class Mischief:
    """What a hostile object or service does each time it is asked something."""
    kind: str          # "clear", "rebind", "delete", "reenter" or "nothing"
    name: str = ""     # the module global rebound or deleted
    value: Any = None  # what it is rebound to


@dataclass
class Example:
    """The state of one example: how deep the module has been re-entered, the installer's namespace."""
    depth: int = 0
    installer: types.ModuleType | None = None
    installer_namespace: dict = field(default_factory=dict)


EXAMPLE = Example()


def perform(mischief: Mischief, subject: object, *others: object) -> None:
    if mischief.kind == "clear":
        # Every list, set and dict made during the call that holds the subject or the other
        # operand: the module's own containers among them. The objects older than the call are
        # frozen (see check_call), and the collector's search for referrers passes over them.
        for referrer in gc.get_referrers(subject, *others):
            if isinstance(referrer, (list, set, dict)):
                referrer.clear()
    elif mischief.kind == "rebind":
        setattr(Quorvane, mischief.name, mischief.value)
    elif mischief.kind == "delete":
        if hasattr(Quorvane, mischief.name):
            delattr(Quorvane, mischief.name)
    elif mischief.kind == "reenter" and EXAMPLE.depth == 0:
        EXAMPLE.depth += 1
        try:
            for call in (lambda: Quorvane.get_dozen(subject), lambda: Quorvane.last_two_hit([subject, 13]),
                         lambda: Quorvane.first_two_dozens([subject, 5]), lambda: Quorvane.process_data(subject)):
                try:
                    call()
                except Exception:
                    pass
        finally:
            EXAMPLE.depth -= 1


class Meddler:
    """Answers every question plausibly, after doing its mischief."""

    def __init__(self, mischief: Mischief) -> None:
        self.mischief = mischief

    def __repr__(self) -> str:
        return f"Meddler({self.mischief})"

    def meddle(self, *others: object) -> None:
        perform(self.mischief, self, *others)

    def __eq__(self, other): self.meddle(other); return NotImplemented  # noqa: E704
    def __ne__(self, other): self.meddle(other); return NotImplemented  # noqa: E704
    def __lt__(self, other): self.meddle(other); return NotImplemented  # noqa: E704
    def __le__(self, other): self.meddle(other); return NotImplemented  # noqa: E704
    def __gt__(self, other): self.meddle(other); return NotImplemented  # noqa: E704
    def __ge__(self, other): self.meddle(other); return NotImplemented  # noqa: E704
    def __hash__(self): self.meddle(); return 7  # noqa: E704
    def __len__(self): self.meddle(); return 2  # noqa: E704
    def __iter__(self): self.meddle(); return iter([self, 13])  # noqa: E704
    def __reversed__(self): self.meddle(); return iter([13, self])  # noqa: E704
    def __bool__(self): self.meddle(); return True  # noqa: E704
    def __index__(self): self.meddle(); return 3  # noqa: E704
    def __float__(self): self.meddle(); return 1.5  # noqa: E704
    def __round__(self, ndigits=None): self.meddle(); return 1  # noqa: E704
    def __contains__(self, item): self.meddle(item); return False  # noqa: E704
    def __getitem__(self, key): self.meddle(); return self  # noqa: E704
    def __add__(self, other): self.meddle(other); return self  # noqa: E704
    __radd__ = __sub__ = __rsub__ = __mul__ = __rmul__ = __truediv__ = __rtruediv__ = __add__
    def __neg__(self): self.meddle(); return self  # noqa: E704
    def get(self, key): self.meddle(); return self  # noqa: E704
    def items(self): self.meddle(); return [(self, 1)]  # noqa: E704


class FreshMeddlers:
    """Iterated either way, yields meddlers made on the spot: the call alone holds each of them."""

    def __init__(self, mischief: Mischief, count: int) -> None:
        self.mischief, self.count = mischief, count

    def __repr__(self) -> str:
        return f"FreshMeddlers({self.mischief}, {self.count})"

    def __iter__(self):
        return (Meddler(self.mischief) for _ in range(self.count))

    __reversed__ = __iter__


class Raiser:
    """Raises at every question."""

    def __repr__(self) -> str:
        return "Raiser()"

    def fail(self, *args, **kwargs):
        raise Boom

    __eq__ = __ne__ = __lt__ = __le__ = __gt__ = __ge__ = __hash__ = __len__ = __iter__ = __reversed__ = fail
    __bool__ = __index__ = __float__ = __int__ = __round__ = __contains__ = __getitem__ = fail
    __add__ = __radd__ = __sub__ = __rsub__ = __mul__ = __rmul__ = __truediv__ = __rtruediv__ = __neg__ = fail
    get = items = __call__ = fail


class EqualToEverything(str):
    def __eq__(self, other):
        return True

    __hash__ = str.__hash__


class RaisingStr(str):
    def __eq__(self, other):
        raise Boom

    __hash__ = str.__hash__


class BigInt(int):
    pass


mischiefs = st.one_of(
    st.just(Mischief("clear")),
    st.just(Mischief("clear")),
    st.just(Mischief("reenter")),
    st.just(Mischief("nothing")),
    st.builds(Mischief, st.just("delete"), st.sampled_from(QUORVANE_GLOBALS)),
    st.builds(Mischief, st.just("rebind"), st.sampled_from(QUORVANE_GLOBALS),
              st.sampled_from([None, 5, "x", len, abs, Quorvane, types.ModuleType("stand_in")]) | st.builds(Raiser)),
)

plain_scalars = st.one_of(
    st.none(), st.booleans(),
    st.integers(min_value=-40, max_value=40),
    st.integers(),
    st.sampled_from([10**30, -10**30, 2**63, 2**53 + 1, -(2**31)]),
    st.floats(allow_nan=True, allow_infinity=True),
    st.decimals(allow_nan=True, allow_infinity=True),
    st.fractions(max_denominator=1000),
    st.text(max_size=4),
    st.sampled_from(PLAUSIBLE),
    st.binary(max_size=3),
    st.builds(BigInt, st.integers(min_value=-40, max_value=40)),
)
hostile_scalars = st.one_of(
    st.builds(EqualToEverything, st.sampled_from(PLAUSIBLE)),
    st.builds(RaisingStr, st.sampled_from(PLAUSIBLE)),
    st.builds(Raiser),
    st.builds(Meddler, mischiefs),
    st.builds(FreshMeddlers, mischiefs, st.integers(min_value=1, max_value=4)),
    st.builds(FreshMeddlers, mischiefs, st.integers(min_value=2, max_value=4)),
)
# Hostile objects are few kinds among many plain ones: drawn as often as all the plain kinds together.
scalars = st.booleans().flatmap(lambda hostile: hostile_scalars if hostile else plain_scalars)

def nested(endless: bool) -> st.SearchStrategy:
    def containers(inner: st.SearchStrategy) -> st.SearchStrategy:
        finite = st.one_of(
            st.lists(inner, max_size=4),
            st.tuples(inner, inner),
            st.dictionaries(st.sampled_from(["option_menu_zephrant_even_bet", "option_menu_zephrant_dozen_bet",
                                             "wait"]) | st.text(max_size=2), inner, max_size=3),
            st.lists(inner, max_size=3).map(iter),
        )
        if not endless:
            return finite
        return finite | st.builds(itertools.repeat, inner) | st.builds(itertools.cycle, st.lists(inner, min_size=1,
                                                                                                     max_size=3))

    nested_values = st.recursive(scalars, containers, max_leaves=6)
    return st.booleans().flatmap(lambda alone: scalars if alone else nested_values)


values = nested(endless=True)
# What a host service answers is never endless: the interpreter's own builtins (min, list, ...)
# would consume it without heeding any signal, in Python code as much as here.
finite_values = nested(endless=False)


# === the host ============================================================================

@dataclass
class Behaviour:
    """One answer of a host service: a value, an error, or mischief then a value."""
    kind: str  # "return", "raise" or "meddle"
    value: Any = None
    mischief: Mischief = field(default_factory=lambda: Mischief("nothing"))

    def __call__(self, *args, **kwargs):
        if self.kind == "raise":
            raise Boom
        if self.kind == "meddle":
            for argument in args:
                perform(self.mischief, argument)
        return self.value


# What the table's services answer when they behave: betting open or closed, results, chips,
# stake limits, multipliers, lists of tables.
host_answers = st.one_of(
    st.booleans(),
    st.integers(min_value=0, max_value=37),
    st.dictionaries(st.sampled_from([0.1, 0.5, 1, 5, 25]), st.integers(min_value=0, max_value=3), max_size=2),
    st.lists(st.integers(min_value=1, max_value=500), min_size=7, max_size=7),
    st.lists(st.sampled_from([0.1, 0.2, 0.5, 1, 2, 5, 25]), min_size=1, max_size=4),
    st.just(["French Roulette"]),
)

behaviours = st.one_of(
    st.builds(Behaviour, st.just("return"), host_answers),
    st.builds(Behaviour, st.just("return"), host_answers),
    st.builds(Behaviour, st.just("return"), finite_values),
    st.just(Behaviour("raise")),
    st.builds(Behaviour, st.just("meddle"), finite_values, mischiefs),
)


def service(script: list[Behaviour]) -> Callable:
    answers = itertools.cycle(script)

    def answer(*args, **kwargs):
        return next(answers)(*args, **kwargs)

    return answer


# One script of answers, taken in turn by whichever service is called.
hosts = st.lists(behaviours, min_size=1, max_size=4)


def bind_host(script: list[Behaviour]) -> list:
    """Binds a host answering with `script` into the module; returns the values it may answer."""
    answer = service(script)
    spinwright = types.ModuleType("Spinwright")
    for name in SPINWRIGHT_SERVICES:
        setattr(spinwright, name, answer)
    live_graph = types.ModuleType("Live_Graph")
    live_graph.LiveGraph = answer
    Quorvane.Spinwright = spinwright
    Quorvane.Live_Graph = live_graph
    return [behaviour.value for behaviour in script]


# === the calls ===========================================================================

money = st.one_of(st.integers(min_value=0, max_value=500), st.floats(min_value=0.01, max_value=500),
                  st.sampled_from([Decimal("2.50"), Fraction(1, 3), 1e-9, 0.001]))
results = st.lists(st.integers(min_value=0, max_value=36), max_size=6)
PLAUSIBLE_ARGUMENTS = {
    "casino": st.sampled_from(["Stake_us", "Kelmora Live"]),
    "table": st.sampled_from(["Auto Roulette", "French Roulette", "Pragmatic Roulette Classic"]),
    "currency": st.just("USD"), "version": st.just("v2"), "to_addr": st.just("user@example.com"),
    "username": st.just("user"),
    "base_unit": money, "balance": money, "initial_balance": money, "goal": money, "max_loss": money,
    "number": st.just(0) | st.lists(st.sampled_from(OPTION_VALUES) | st.integers(min_value=0, max_value=3),
                                    min_size=3, max_size=3),
    "liveStats": st.booleans(), "just_start": st.booleans(), "already_checked": st.booleans(),
    "result": st.integers(min_value=0, max_value=37), "results": results, "lst": results,
    "option": st.sampled_from(OPTION_VALUES), "scan_times": st.integers(min_value=0, max_value=4),
    "data": st.dictionaries(st.sampled_from(["option_menu_zephrant_even_bet", "option_menu_zephrant_dozen_bet",
                                             "wait"]), st.sampled_from(OPTION_VALUES) | st.text(max_size=2)),
    "file_path": st.sampled_from(["form_data.txt", "missing.txt", "."]),
    "code_to_add": st.text(max_size=8), "target_line": st.sampled_from(["<option", "toggle", "", "absent"]),
}

PARAMETERS = {
    Quorvane.read_data_from_file: ("file_path",), Quorvane.process_data: ("data",),
    Quorvane.get_dozen: ("result",), Quorvane.last_two_hit: ("lst",), Quorvane.first_two_dozens: ("results",),
    Quorvane.dozens_other_than_first: ("results",),
    Quorvane.bet_on_last_color: ("casino", "table", "just_start", "result", "results"),
    Quorvane.bet_on_last_range: ("casino", "table", "just_start", "result", "results"),
    Quorvane.bet_on_last_parity: ("casino", "table", "just_start", "result", "results"),
    Quorvane.scan_n_numbers: ("casino", "table", "currency", "balance", "initial_balance", "version", "option",
                              "scan_times", "just_start"),
    Quorvane.scan_n_numbers_all_even_bets: ("casino", "table", "currency", "balance", "initial_balance", "version",
                                            "scan_times", "just_start"),
    Quorvane.Quorvane_Strategy: ("casino", "table", "currency", "base_unit", "initial_balance", "goal", "max_loss",
                                 "number", "to_addr", "version", "liveStats"),
    Quorvane.Quorvane_Simulator: ("base_unit", "initial_balance", "goal", "max_loss"),
    Quorvane.Quorvane_Percentage: ("base_unit", "initial_balance", "goal", "max_loss", "username",
                                   "already_checked"),
    Quorvane.Quorvane_Optimal_Base_Unit: ("casino", "table", "currency", "initial_balance", "goal", "max_loss",
                                          "username"),
}
ONE_ARGUMENT_ONLY = {Quorvane.read_data_from_file, Quorvane.process_data, Quorvane.get_dozen, Quorvane.last_two_hit,
                     Quorvane.first_two_dozens, Quorvane.dozens_other_than_first}
INSTALLER_PARAMETERS = ("file_path", "code_to_add", "target_line")


@st.composite
def arguments(draw, parameters: tuple, by_keyword: bool = True) -> tuple[list, dict]:
    """Plausible arguments but for one or two hostile ones; some by keyword; now and then one too
    many, one missing or a keyword the function does not know."""
    hostile = draw(st.sets(st.integers(min_value=0, max_value=len(parameters) - 1), max_size=2))
    given = [draw(values if i in hostile else PLAUSIBLE_ARGUMENTS[name]) for i, name in enumerate(parameters)]
    names = list(parameters)
    arity_change = draw(st.sampled_from([0] * 8 + [-1, 1]))
    if arity_change < 0:
        given.pop()
        names.pop()
    elif arity_change > 0:
        given.append(draw(values))
    by_position = draw(st.integers(min_value=0, max_value=len(names))) if by_keyword else len(given)
    keywords = {name: value for name, value in zip(names[by_position:], given[by_position:])}
    if draw(st.integers(min_value=0, max_value=9)) == 0:
        keywords["stranger"] = 1
    return given[:by_position], keywords


def interrupt(signum, frame):
    raise Interrupted


def bounded_call(function: Callable, positional: list, keywords: dict) -> BaseException | None:
    """Calls `function`, stopped by the timer's signal after TIME_LIMIT; returns what it raised.
    The signal comes again every TIME_LIMIT: code of the test's own (a meddler calling back into
    the module) may swallow one."""
    try:
        signal.setitimer(signal.ITIMER_REAL, TIME_LIMIT, TIME_LIMIT)
        try:
            function(*positional, **keywords)
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
    except Exception as error:  # noqa: BLE001 (any ordinary exception is an acceptable outcome)
        return error
    return None


def system_errors(error: BaseException | None) -> list[BaseException]:
    found = []
    while error is not None and len(found) < 100:
        if isinstance(error, SystemError):
            found.append(error)
        error = error.__cause__ or error.__context__
    return found


def countable(objects: list) -> list:
    return [o for o in objects if sys.getrefcount(o) < 2**30]  # immortal objects keep no count


# The containers the test can look into: the builtin ones, and the iterators the strategies draw,
# which hold a list (let go once run out) or keep what they have yielded (a cycle).
SEQUENCES = (list, tuple, set, frozenset)
ITERATORS = (type(iter([])), itertools.repeat, itertools.cycle)


def contents(value: object) -> list:
    """What `value` holds a reference to, when it is one of those containers; looked into
    without running any code of the objects held."""
    if type(value) is dict:
        return [*value.keys(), *value.values()]
    if type(value) in SEQUENCES:
        return list(value)
    if type(value) in ITERATORS:
        return gc.get_referents(value)
    return []


def held_within(roots: list) -> Counter:
    """How many references to each object, by id, the containers reachable from `roots` hold."""
    held, seen, pending = Counter(), set(), list(roots)
    while pending:
        value = pending.pop()
        if id(value) in seen:
            continue
        seen.add(id(value))
        inside = contents(value)
        held.update(map(id, inside))
        pending.extend(inside)
    return held


def references_outside(objects: list, visible: list) -> list[int]:
    """The reference count of each object, less the references held within `visible`. A call may
    legitimately move references there: a follow selector appends to the `results` list it is
    given, and an iterator the host answered lets go of its list once the call has run it out.
    Hypothesis draws the same object at several places of one example on purpose, so an argument
    may be among them."""
    held = held_within(visible)
    return [sys.getrefcount(o) - held[id(o)] for o in objects]


def check_call(function: Callable, positional: list, keywords: dict, host_answers: list = ()) -> None:
    """Calls `function` as `bounded_call` does and fails on a SystemError, or when the call keeps or
    drops a reference to one of its arguments anywhere but within the arguments and the values
    the host answered."""
    arguments_given = countable(positional + list(keywords.values()))
    visible = [*positional, *keywords.values(), *host_answers]
    references_before = references_outside(arguments_given, visible)
    EXAMPLE.depth = 0
    faulthandler.dump_traceback_later(WATCHDOG, exit=True, file=sys.__stderr__)
    gc.freeze()
    try:
        error = bounded_call(function, positional, keywords)
        if currently_in_test_context():  # --hypothesis-show-statistics
            event("returned" if error is None else type(error).__name__)
        assert not system_errors(error), f"{function.__name__} raised {system_errors(error)[0]!r}"
        del error
        references_after = references_outside(arguments_given, visible)
        if references_after != references_before:
            gc.collect()  # tracebacks and frames form cycles
            references_after = references_outside(arguments_given, visible)
    finally:
        gc.unfreeze()
        faulthandler.cancel_dump_traceback_later()
    kept = [(o, after - before) for o, before, after in zip(arguments_given, references_before, references_after)
            if after != before]
    assert not kept, f"{function.__name__} changed the reference counts of its arguments: {kept}"


def open_no_descriptor(file, *args, **kwargs):
    """The builtin open, except that nothing is taken for a descriptor (an int, or any object with
    __index__): closing the file would close one of the test process's own, its standard streams
    among them."""
    if hasattr(type(file), "__index__"):
        raise Boom(f"{file!r} is not opened as a descriptor in this test")
    return open(file, *args, **kwargs)


@pytest.fixture
def hostile_world(tmp_path, monkeypatch):
    """Everything a call may touch, put back after each example: the module's namespace, the
    shared generator, the signal handler. The clock does not sleep, no window opens, the process
    cannot be ended, and files go to a folder of their own."""
    import time

    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("APPDATA", str(tmp_path / "appdata"))
    form = '{"option_menu_zephrant_even_bet": "Zephrant FTW Color", "option_menu_zephrant_dozen_bet": ' \
           '"Zephrant FTW dozens", "wait": "2"}'
    submitted = tmp_path / "appdata" / "Kelmora_Roulette" / "form_data.txt"
    submitted.parent.mkdir(parents=True)
    monkeypatch.setattr(Quorvane, "time", types.SimpleNamespace(time=time.time, sleep=lambda seconds: None))
    stand_in_os = types.ModuleType("os")
    vars(stand_in_os).update(vars(os))
    stand_in_os._exit = lambda status: (_ for _ in ()).throw(Boom("the process would end here"))
    monkeypatch.setattr(Quorvane, "os", stand_in_os)
    window = types.SimpleNamespace(Tk=lambda: types.SimpleNamespace(withdraw=abs, attributes=max, destroy=tuple))
    monkeypatch.setattr(Quorvane, "tk", window)
    monkeypatch.setattr(Quorvane, "messagebox", types.SimpleNamespace(showinfo=lambda *args, **kwargs: None))
    monkeypatch.setattr(Quorvane, "print", lambda *args: None, raising=False)
    monkeypatch.setattr(Quorvane, "open", open_no_descriptor, raising=False)
    namespace = dict(vars(Quorvane))
    generator_state = random.getstate()
    previous_handler = signal.signal(signal.SIGALRM, interrupt)

    def restore() -> None:
        (tmp_path / "form_data.txt").write_text(form)
        submitted.write_text(form)  # a live run empties it
        vars(Quorvane).clear()
        vars(Quorvane).update(namespace)
        if EXAMPLE.installer is not None:
            vars(EXAMPLE.installer).clear()
            vars(EXAMPLE.installer).update(EXAMPLE.installer_namespace)
        random.setstate(generator_state)

    restore()
    yield restore
    restore()
    signal.signal(signal.SIGALRM, previous_handler)


@pytest.mark.parametrize("function", PARAMETERS, ids=[function.__name__ for function in PARAMETERS])
@FUZZ
@given(data=st.data())
def test_quorvane_survives_any_caller(hostile_world, function, data):
    host_answers = bind_host(data.draw(hosts, label="host"))
    positional, keywords = data.draw(arguments(PARAMETERS[function], function not in ONE_ARGUMENT_ONLY),
                                     label="arguments")
    try:
        check_call(function, positional, keywords, host_answers)
    finally:
        hostile_world()



def follow_on_stake_us(argument):
    """A follow selector on Stake_us given `argument` as the result, the host then answering that
    very object as the spin's result: the selector appends the answer to the caller's `results`."""
    return {"casino": "Stake_us", "table": "Auto Roulette", "just_start": True, "result": argument,
            "results": [5]}, argument


def optimal_base_unit_over(argument):
    """The base-unit search on a table named by `argument`, the host answering an iterator over
    that same object, which the search runs out."""
    return {"casino": "Kelmora Live", "table": argument, "currency": "USD", "initial_balance": 100, "goal": 150,
            "max_loss": 50, "username": "user"}, iter([argument])


MOVES_THE_CALLER_CAN_SEE = [
    pytest.param(Quorvane.bet_on_last_parity, follow_on_stake_us, +1, id="parity appends to results"),
    pytest.param(Quorvane.bet_on_last_color, follow_on_stake_us, +1, id="color appends to results"),
    pytest.param(Quorvane.bet_on_last_range, follow_on_stake_us, +1, id="range appends to results"),
    pytest.param(Quorvane.Quorvane_Optimal_Base_Unit, optimal_base_unit_over, -1, id="an answer run out"),
]


@pytest.mark.parametrize("function, example, moved", MOVES_THE_CALLER_CAN_SEE)
def test_a_reference_moved_into_what_the_caller_holds_is_no_leak(hostile_world, function, example, moved):
    # Hypothesis hands the same object to an argument and to the host's answer now and then; the
    # reference count then moves with the containers, and must not be taken for a leak.
    argument = int("-6")  # a fresh int that keeps a count, unlike the small cached ones
    keywords, answer = example(argument)
    host_answers = bind_host([Behaviour("return", answer)])
    count_before = sys.getrefcount(argument)
    try:
        check_call(function, [], keywords, host_answers)
        assert sys.getrefcount(argument) - count_before == moved
    finally:
        hostile_world()


KEPT_BY_A_CALLEE = []


def keeps_its_argument(result, results):
    KEPT_BY_A_CALLEE.append(result)


def moves_its_argument_into_results(result, results):
    results.append(result)


def test_the_reference_check_still_sees_a_reference_kept_elsewhere():
    argument = int("-6")
    check_call(moves_its_argument_into_results, [argument], {"results": []})
    with pytest.raises(AssertionError, match=r"changed the reference counts of its arguments: \[\(-6, 1\)\]"):
        check_call(keeps_its_argument, [argument], {"results": []})
    KEPT_BY_A_CALLEE.clear()

@pytest.fixture
def installer(tmp_path_factory):
    """The installer imported into this process with interface files of its own (see test_insertion)."""
    module = installer_in_this_process(tmp_path_factory.mktemp("bundle"))
    EXAMPLE.installer = module
    EXAMPLE.installer_namespace = dict(vars(module))
    yield module
    EXAMPLE.installer = None


@pytest.mark.parametrize("name", ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"])
@FUZZ
@given(data=st.data())
def test_the_installer_survives_any_caller(hostile_world, installer, tmp_path, name, data):
    # Files only in this test's own folder: a path is one of its interface files, a missing
    # file, the folder itself, or no path at all; never an int or an object with __index__,
    # which open would take for a descriptor of the test process's own.
    folder = copy_interface(tmp_path / "ui")
    paths = st.sampled_from([str(folder / "index.html"), str(folder / "scripts.js"), str(folder / "missing"),
                             str(folder)]) | st.none() | st.floats() | st.builds(Raiser) \
        | st.builds(EqualToEverything, st.sampled_from(PLAUSIBLE))
    positional, keywords = data.draw(arguments(INSTALLER_PARAMETERS), label="arguments")
    if positional:
        positional[0] = data.draw(paths, label="file_path")
    elif "file_path" in keywords:
        keywords["file_path"] = data.draw(paths, label="file_path")
    try:
        check_call(getattr(installer, name), positional, keywords)
    finally:
        hostile_world()
