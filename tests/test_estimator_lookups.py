"""What a play looks up at every stake and spin (`Spinwright`, its `fibonacci`, `random`, its
`choice`, the generator's `_randbelow` and `getrandbits`, the stock methods' code and the `len`
that `choice` reads) takes effect, when replaced, exactly where the plain-Python rendering sees
the replacement: between two estimates, between two plays of one, or in the middle of a play,
made by the host's own fibonacci. The estimates, the host's calls and every generator's state
must be the rendering's. So must they when the recognition's own lookups run code that changes
the generator or its class.

The module keeps what it looked up while the interpreter's dict and type watchers report no
change and the stock methods still run the code they were found running; the subprocess tests
check the cases where it cannot watch (no watcher slot left), a module imported twice or again
after removal, and a subinterpreter. Draws are made natively exactly when `choice` and the
methods it calls are the standard library's, whatever was in their place when the module was
imported, as read from where the interpreter keeps its library.
"""

import _random
import os
import random
import signal
import subprocess
import sys
import sysconfig
import textwrap
import types
import zipfile
from pathlib import Path

import pytest

import Quorvane
from lookup_scenarios import (MEDDLING, MOMENTS, REPLACEMENTS, STANDARD_LIBRARY_CHANGES, Table,
                              choice_calls_in_an_estimate, load_rendering, run)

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


def run_script(*parts: str, environment: dict[str, str] | None = None) -> str:
    """Runs the code `parts` in a fresh interpreter with placeholder host modules and the tests'
    helpers importable, with `environment` added to this process's; answers its output, failing
    with its error output when it fails."""
    preamble = f"""
        import sys, types
        for name in ("Spinwright", "Live_Graph"):
            sys.modules[name] = types.ModuleType(name)
        sys.path.insert(0, {str(TESTS)!r})
    """
    script = "".join(textwrap.dedent(part) for part in (preamble, *parts))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300,
                          env={**os.environ, **(environment or {})})
    assert done.returncode == 0, done.stderr
    return done.stdout


# Takes the watcher slots the interpreter has of each kind (dict, type, function), with callbacks
# that do nothing, and counts the slots still free.
WATCHER_SLOTS = """
    import ctypes

    def callback(*arguments):
        return ctypes.CFUNCTYPE(ctypes.c_int, *arguments)(lambda *given: 0)

    KINDS = {
        "dict": ("PyDict", callback(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)),
        "type": ("PyType", callback(ctypes.c_void_p)),
        "function": ("PyFunction", callback(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)),
    }

    def take_all(kind):
        prefix, ignore_change = KINDS[kind]
        taken = []
        while True:
            try:
                taken.append(getattr(ctypes.pythonapi, prefix + "_AddWatcher")(ignore_change))
            except RuntimeError:  # no slot left
                return taken

    # Before the interpreter ends: a function watcher hears every function freed, ctypes included.
    def give_back(kind, taken):
        for slot in taken:
            getattr(ctypes.pythonapi, KINDS[kind][0] + "_ClearWatcher")(slot)

    def free_slots():
        counts = []
        for kind in KINDS:
            taken = take_all(kind)
            give_back(kind, taken)
            counts.append(len(taken))
        return tuple(counts)
"""


@pytest.mark.parametrize("kinds", [("dict", "type", "function"), ("function",)], ids=" and ".join)
def test_without_a_watcher_slot_every_lookup_is_made_afresh(kinds):
    output = run_script(WATCHER_SLOTS, f"""
        taken = [take_all(kind) for kind in {kinds!r}]
        import Quorvane
        import lookup_scenarios
        print(all(taken), [free_slots()[list(KINDS).index(kind)] for kind in {kinds!r}])
        print(lookup_scenarios.differences(moments=["mid-play"]))
        for kind, slots in zip({kinds!r}, taken):
            give_back(kind, slots)
    """)
    assert output.splitlines() == [f"True {[0] * len(kinds)}", "[]"]


def test_a_second_import_and_a_reimport_share_the_watchers_and_give_them_back():
    output = run_script(WATCHER_SLOTS, """
        import gc
        import lookup_scenarios

        scenarios = ["Spinwright.fibonacci", "random.choice", "getrandbits on the class", "choice's code"]
        before = free_slots()
        import Quorvane as first
        del sys.modules["Quorvane"]
        import Quorvane as second
        assert first is not second
        # None of the function watchers, which would be called for every function made or freed.
        print("taken (dict, type, function):", tuple(count - free for count, free in zip(before, free_slots())))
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
        "taken (dict, type, function): (1, 1, 0)",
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
        scenarios = ["Quorvane.random", "_randbelow on the instance", "getrandbits on a base class",
                     "choice's code", "len in the builtins"]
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


# --- code run by the recognition's own lookups --------------------------------------------------

@pytest.mark.parametrize("meddling", MEDDLING)
def test_a_change_made_by_a_lookup_s_key_is_seen_where_the_rendering_sees_it(meddling):
    # In a process of its own: before they were mended, the first two freed what the lookups
    # were still reading.
    output = run_script(f"""
        import Quorvane
        import lookup_scenarios
        native = lookup_scenarios.run_with_a_meddling_key(Quorvane, {meddling!r})
        rendered = lookup_scenarios.run_with_a_meddling_key(lookup_scenarios.load_rendering(), {meddling!r})
        print(native == rendered, native[0], rendered[0])
    """)
    assert output.split()[0] == "True", output


# --- what the stock methods are ------------------------------------------------------------------

# Code run before `import Quorvane`, and whether the estimates then draw natively: exactly when
# `choice` and `_randbelow` run the standard library's own code, read from where the interpreter
# keeps its library. Where it keeps none that holds random.py, nothing is taken for the library's.

CHOICE_REDRAWN = ("return seq[self._randbelow(len(seq))]", "return seq[self._randbelow(19)]")
RANDBELOW_FLIPPED = ("r = getrandbits(k)  # 0 <= r < 2**k", "r = getrandbits(k) ^ 1")


def shadowing(replace: tuple[str, str], stdlib_dir: str = "sys._stdlib_dir") -> str:
    """Code that writes a copy of the library's random.py, changed by `replace` (old and new text),
    into the folder a script given with -c runs from (which heads sys.path as ''), sets
    sys._stdlib_dir to `stdlib_dir` and imports that copy as random."""
    return textwrap.dedent(f"""
        import os, pathlib
        old, new = {replace!r}
        source = pathlib.Path({{library!r}}, "random.py").read_text()
        assert source.count(old) == 1
        pathlib.Path({{directory!r}}, "random.py").write_text(source.replace(old, new))
        os.chdir({{directory!r}})
        sys._stdlib_dir = {stdlib_dir}
        import random
        assert random.__file__ == os.path.join({{directory!r}}, "random.py"), random.__file__
    """)


BEFORE_THE_IMPORT = {
    "nothing": ("import random", True),
    "random.Random.choice replaced": ("""
        import random

        def choice(self, seq):
            return seq[self._randbelow(19)]

        random.Random.choice = choice
    """, False),
    "sys.modules['random'] replaced": ("""
        import random

        class Random(random.Random):
            def choice(self, seq):
                return seq[self._randbelow(19)]

            def _randbelow_with_getrandbits(self, n):
                return self.getrandbits(6) % n

            _randbelow = _randbelow_with_getrandbits

        other = types.ModuleType("random")
        vars(other).update(vars(random), Random=Random, _inst=Random())
        for name in ("seed", "getstate", "setstate", "random", "choice"):
            setattr(other, name, getattr(other._inst, name))
        sys.modules["random"] = other
    """, False),
    "a random.py ahead of the standard library": (shadowing(CHOICE_REDRAWN), False),
    "sys.modules['random'] a second copy of the standard library's": ("""
        import importlib.util
        import random
        found = importlib.util.find_spec("random")
        second = importlib.util.module_from_spec(found)
        found.loader.exec_module(second)
        sys.modules["random"] = second
    """, True),
    "no directory for the standard library, and no archive of it": ("""
        sys._stdlib_dir = None
        import random
    """, False),
    "a random.py in the script's folder, no directory for the standard library": (
        shadowing(RANDBELOW_FLIPPED, "None"), False),
    "a random.py in the script's folder, an empty directory name for the standard library": (
        shadowing(RANDBELOW_FLIPPED, "''"), False),
    "a random.py in the script's folder, the standard library's directory one without random.py": (
        shadowing(RANDBELOW_FLIPPED, repr(str(TESTS))), False),
}

# Whether the estimates draw natively, and whether they, the host's calls and the generators'
# states are the rendering's: on a generator of a subclass and on the shared one.
DRAWS_AS_THE_RENDERING = """
    import random
    import Quorvane
    import lookup_scenarios
    print(lookup_scenarios.differences([None], ["between estimates"]))
    native, rendered = (lookup_scenarios.run_on_the_shared_generator(module, random)
                        for module in (Quorvane, lookup_scenarios.load_rendering()))
    print("the shared generator's draws:", "the rendering's" if native == rendered else "differ")
    print("native" if lookup_scenarios.choice_calls_in_an_estimate(Quorvane) == 0 else "through choice")
"""


def draws_as_the_rendering(native: bool) -> list[str]:
    return ["[]", "the shared generator's draws: the rendering's", "native" if native else "through choice"]


@pytest.mark.parametrize("preparation, native", BEFORE_THE_IMPORT.values(), ids=BEFORE_THE_IMPORT)
def test_the_stock_methods_are_the_standard_library_s_whatever_is_there_at_import(tmp_path, preparation, native):
    output = run_script(preparation.format(directory=str(tmp_path), library=sys._stdlib_dir), DRAWS_AS_THE_RENDERING)
    assert output.splitlines() == draws_as_the_rendering(native)


@pytest.fixture(scope="module")
def packed_library(tmp_path_factory) -> Path:
    """A home for the interpreter (PYTHONHOME) with the standard library packed into the archive
    its module path names, as an embedded interpreter has it; the extension modules are the
    installed ones. The library's directory there exists but holds none of its modules."""
    home = tmp_path_factory.mktemp("home")
    library = Path(sys._stdlib_dir)
    version = f"{sys.version_info.major}{sys.version_info.minor}"
    unpacked = home / sys.platlibdir / f"python{sys.version_info.major}.{sys.version_info.minor}"
    unpacked.mkdir(parents=True)
    (unpacked / "lib-dynload").symlink_to(sysconfig.get_config_var("DESTSHARED"))
    left_out = {"site-packages", "test", "idlelib", "turtledemo", "lib2to3", "ensurepip", "lib-dynload"}
    with zipfile.ZipFile(home / sys.platlibdir / f"python{version}.zip", "w") as archive:
        for module in library.rglob("*.py"):
            relative = module.relative_to(library)
            if relative.parts[0] not in left_out and not relative.parts[0].startswith("config-"):
                archive.write(module, relative.as_posix())
    return home


PACKED = {
    "nothing": ("""
        import random, zipimport
        assert isinstance(random.__spec__.loader, zipimport.zipimporter), random.__spec__
    """, True),
    "a random.py in the script's folder": (shadowing(RANDBELOW_FLIPPED), False),
}


@pytest.mark.skipif(sys.platform == "win32", reason="the interpreter's home is laid out as on POSIX")
@pytest.mark.parametrize("preparation, native", PACKED.values(), ids=PACKED)
def test_a_standard_library_packed_into_its_archive_is_read_from_there(packed_library, tmp_path, preparation,
                                                                       native):
    output = run_script(preparation.format(directory=str(tmp_path), library=sys._stdlib_dir), DRAWS_AS_THE_RENDERING,
                        environment={"PYTHONHOME": str(packed_library)})
    assert output.splitlines() == draws_as_the_rendering(native)


@pytest.mark.parametrize("change", STANDARD_LIBRARY_CHANGES)
def test_a_stock_method_changed_in_place_is_drawn_through_until_it_is_put_back(restore_bindings, change):
    table = Table(Quorvane)
    REPLACEMENTS[change](table)
    try:
        assert choice_calls_in_an_estimate(Quorvane) > 0
    finally:
        table.restore()
    assert choice_calls_in_an_estimate(Quorvane) == 0
    assert choice_calls_in_an_estimate(Quorvane, wheel=random) == 0  # the shared generator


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

    # Each spin finds choice running an equal copy of the library's code (compared, not the same
    # object) and `len` shadowed and unshadowed in random's namespace.
    library_code = random.Random.choice.__code__

    def changing_the_library(step):
        random.Random.choice.__code__ = library_code.replace()
        random.len = len
        del random.len
        return step + 1

    host.fibonacci = changing_the_library
    try:
        assert_no_leak(lambda: Quorvane.Quorvane_Simulator(1, 20, 2, 5), repeat=300, watch=(host, wheel, generator))
    finally:
        random.Random.choice.__code__ = library_code
