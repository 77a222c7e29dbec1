"""What a play looks up at every stake and spin (`Spinwright`, its `fibonacci`, `random`, its
`choice`, the generator's `_randbelow` and `getrandbits`) takes effect, when replaced, exactly
where the plain-Python rendering sees the replacement: between two estimates, between two plays
of one, or in the middle of a play, made by the host's own fibonacci. The estimates, the host's
calls and every generator's state must be the rendering's.

The module keeps what it looked up while the interpreter's dict and type watchers report no
change; the subprocess tests check the cases where it cannot watch (no watcher slot left), a
module imported twice or again after removal, and a subinterpreter.
"""

import _random
import random
import signal
import subprocess
import sys
import textwrap
import types
from pathlib import Path

import pytest

import Quorvane
from lookup_scenarios import MOMENTS, REPLACEMENTS, load_rendering, run

TESTS = Path(__file__).resolve().parent


@pytest.fixture
def restore_bindings(monkeypatch):
    """The scenarios rebind Quorvane's host, random and simulator; each test ends with the old ones."""
    for name in ("Spinwright", "random", "Quorvane_Simulator"):
        monkeypatch.setattr(Quorvane, name, getattr(Quorvane, name))
    state = random.getstate()
    yield
    random.setstate(state)


@pytest.mark.parametrize("moment", MOMENTS)
@pytest.mark.parametrize("replacement", REPLACEMENTS)
def test_a_replacement_takes_effect_where_the_rendering_sees_it(restore_bindings, replacement, moment):
    assert run(Quorvane, replacement, moment) == run(load_rendering(), replacement, moment)


@pytest.mark.parametrize("replacement", REPLACEMENTS)
def test_each_replacement_changes_the_estimate(restore_bindings, replacement):
    # Otherwise a replacement seen late, or never, would pass the test above.
    unchanged = run(load_rendering(), None, "mid-play")
    replaced = run(load_rendering(), replacement, "mid-play")
    assert replaced[0] != unchanged[0] or replaced[1:] != unchanged[1:]


def run_script(*parts: str) -> str:
    """Runs the code `parts` in a fresh interpreter with placeholder host modules and the tests'
    helpers importable; answers its output, failing with its error output when it fails."""
    preamble = f"""
        import sys, types
        for name in ("Spinwright", "Live_Graph"):
            sys.modules[name] = types.ModuleType(name)
        sys.path.insert(0, {str(TESTS)!r})
    """
    script = "".join(textwrap.dedent(part) for part in (preamble, *parts))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return done.stdout


# Takes every dict and type watcher slot the interpreter has, with callbacks that do nothing, and
# counts the slots still free.
WATCHER_SLOTS = """
    import ctypes

    DICT_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
    TYPE_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
    ignore_dict_change = DICT_CALLBACK(lambda event, dictionary, key, value: 0)
    ignore_type_change = TYPE_CALLBACK(lambda type_: 0)

    def take_all(add, callback):
        taken = []
        while True:
            try:
                taken.append(add(callback))
            except RuntimeError:  # no slot left
                return taken

    def free_slots():
        dict_slots = take_all(ctypes.pythonapi.PyDict_AddWatcher, ignore_dict_change)
        type_slots = take_all(ctypes.pythonapi.PyType_AddWatcher, ignore_type_change)
        for slot in dict_slots:
            ctypes.pythonapi.PyDict_ClearWatcher(slot)
        for slot in type_slots:
            ctypes.pythonapi.PyType_ClearWatcher(slot)
        return len(dict_slots), len(type_slots)
"""


def test_without_a_watcher_slot_every_lookup_is_made_afresh():
    output = run_script(WATCHER_SLOTS, """
        taken = (take_all(ctypes.pythonapi.PyDict_AddWatcher, ignore_dict_change),
                 take_all(ctypes.pythonapi.PyType_AddWatcher, ignore_type_change))
        import Quorvane
        import lookup_scenarios
        print(all(taken), free_slots(), lookup_scenarios.differences(moments=["mid-play"]))
    """)
    assert output == "True (0, 0) []\n"


def test_a_second_import_and_a_reimport_share_the_watchers_and_give_them_back():
    output = run_script(WATCHER_SLOTS, """
        import gc
        import lookup_scenarios

        scenarios = ["Spinwright.fibonacci", "random.choice", "getrandbits on the class"]
        before = free_slots()
        import Quorvane as first
        del sys.modules["Quorvane"]
        import Quorvane as second
        assert first is not second
        print("one taken of each kind:", free_slots() == (before[0] - 1, before[1] - 1))
        print("first:", lookup_scenarios.differences(scenarios, ["mid-play"], native=first))
        del first
        gc.collect()
        print("second, first freed:", lookup_scenarios.differences(scenarios, ["mid-play"], native=second))
        del second, sys.modules["Quorvane"]
        gc.collect()
        print("given back:", free_slots() == before)
        import Quorvane as third
        print("third:", lookup_scenarios.differences(scenarios, ["mid-play"], native=third))
    """)
    assert output.splitlines() == [
        "one taken of each kind: True",
        "first: []",
        "second, first freed: []",
        "given back: True",
        "third: []",
    ]


def test_a_module_whose_simulator_is_unbound_mid_play_is_freed_once_the_estimate_ends():
    output = run_script("""
        import gc, random, weakref
        import Quorvane as first
        del sys.modules["Quorvane"]
        import Quorvane as second
        del sys.modules["Quorvane"]
        host = types.ModuleType("Spinwright")
        calls = []

        def fibonacci(step):
            calls.append(step)
            if len(calls) == 50:  # the second module's last reference goes, in the middle of a play
                first.Quorvane_Simulator = own_simulator
                gc.collect()
            return step + 1

        host.fibonacci = fibonacci
        own_simulator = first.Quorvane_Simulator
        first.Quorvane_Simulator = second.Quorvane_Simulator
        second.Spinwright = first.Spinwright = host
        second_alive = weakref.ref(second)
        del second
        random.seed(2)
        print(first.Quorvane_Percentage(1, 20, 4, 6, "user", True) > 0, len(calls) > 50)
        gc.collect()
        print(second_alive() is None)
    """)
    assert output == "True True\nTrue\n"


def test_a_subinterpreter_has_its_own_watchers_and_generator():
    _testcapi = pytest.importorskip("_testcapi")
    output = run_script(f"""
        import _testcapi
        import lookup_scenarios
        import Quorvane
        scenarios = ["Quorvane.random", "_randbelow on the instance", "getrandbits on a base class"]
        code = '''if True:
            import sys, types
            for name in ("Spinwright", "Live_Graph"):
                sys.modules[name] = types.ModuleType(name)
            sys.path.insert(0, {str(TESTS)!r})
            import lookup_scenarios
            found = lookup_scenarios.differences(%r, ["mid-play"])
            with open(%r, "w") as report:
                report.write(repr(found))
        '''
        import tempfile, os
        path = os.path.join(tempfile.mkdtemp(), "report")
        assert _testcapi.run_in_subinterp(code % (scenarios, path)) == 0
        print("subinterpreter:", open(path).read())
        print("main, afterwards:", lookup_scenarios.differences(scenarios, ["mid-play"]))
    """)
    assert output.splitlines() == ["subinterpreter: []", "main, afterwards: []"]


# --- a generator class that is not the one expected ---------------------------------------------

NOT_THE_GENERATOR_CLASS = {
    "not a type": "object()",
    "getstate giving no ints": """type("Fake", (_random.Random,), {
        "__slots__": (), "getstate": lambda self: ("x",) * 625})""",
}


@pytest.mark.parametrize("replacement", NOT_THE_GENERATOR_CLASS.values(), ids=NOT_THE_GENERATOR_CLASS)
def test_a_replaced_random_class_before_the_import_is_never_read(replacement):
    output = run_script(f"""
        import random, _random
        _random.Random = {replacement}
        import Quorvane
        Quorvane.Spinwright.fibonacci = lambda step: step + 1
        random.seed(3)
        print(Quorvane.Quorvane_Simulator(1, 100, 10, 50), hash(random.getstate()))
        import lookup_scenarios
        rendering = lookup_scenarios.load_rendering()
        rendering.Spinwright = Quorvane.Spinwright
        random.seed(3)
        print(rendering.Quorvane_Simulator(1, 100, 10, 50), hash(random.getstate()))
    """)
    native, rendered = output.splitlines()
    assert native == rendered


@pytest.mark.parametrize("replacement", NOT_THE_GENERATOR_CLASS.values(), ids=NOT_THE_GENERATOR_CLASS)
def test_a_replaced_random_class_after_the_import_is_never_read(restore_bindings, monkeypatch, replacement):
    monkeypatch.setattr(_random, "Random", eval(replacement))
    host = types.ModuleType("Spinwright")
    host.fibonacci = lambda step: step + 1
    rendering = load_rendering()
    outcomes = []
    for module in (Quorvane, rendering):
        module.Spinwright = host
        random.seed(3)
        outcomes.append((module.Quorvane_Simulator(1, 100, 10, 50), random.getstate()))
    assert outcomes[0] == outcomes[1]


# --- Ctrl+C during a play that never ends -------------------------------------------------------

def test_a_play_that_never_ends_hears_a_signal(restore_bindings, monkeypatch):
    # Stakes of round(0.001 x 1, 2) = 0.0 never move the balance, and a fibonacci written in C
    # runs no bytecode: the play itself has to let the handler run.
    host = types.ModuleType("Spinwright")
    host.fibonacci = (1).__pow__
    monkeypatch.setattr(Quorvane, "Spinwright", host)

    class Interrupted(Exception):
        pass

    def interrupt(signum, frame):
        raise Interrupted

    previous = signal.signal(signal.SIGALRM, interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        with pytest.raises(Interrupted):
            Quorvane.Quorvane_Simulator(0.001, 100, 10, 50)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


# --- reference leaks ---------------------------------------------------------------------------------

def test_no_leak_while_names_are_kept_and_replaced(restore_bindings, assert_no_leak):
    host = types.ModuleType("Spinwright")
    host.fibonacci = lambda step: step + 1
    generator = type("Generator", (random.Random,), {})(5)
    wheel = types.ModuleType("random")
    wheel.choice = generator.choice
    Quorvane.Spinwright, Quorvane.random = host, wheel
    assert_no_leak(lambda: Quorvane.Quorvane_Simulator(1, 20, 2, 5), repeat=300, watch=(host, wheel, generator))

    def replacing(step):
        generator._randbelow = lambda n: 1
        del generator._randbelow
        type(generator).getrandbits = random.Random.getrandbits
        host.fibonacci = replacing
        return step + 1

    host.fibonacci = replacing
    assert_no_leak(lambda: Quorvane.Quorvane_Simulator(1, 20, 2, 5), repeat=300, watch=(host, wheel, generator))
