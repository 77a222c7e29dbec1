"""The module as the host imports it: what it binds, in which order, and how its functions are called."""

import importlib
import json
import os
import subprocess
import sys
import textwrap
import types

import pytest

import Quorvane

IMPORTED_NAMES = ["Spinwright", "time", "datetime", "os", "tk", "messagebox", "json", "random", "Live_Graph"]
FUNCTION_NAMES = [
    "read_data_from_file",
    "process_data",
    "get_dozen",
    "last_two_hit",
    "first_two_dozens",
    "dozens_other_than_first",
    "bet_on_last_color",
    "bet_on_last_range",
    "bet_on_last_parity",
    "scan_n_numbers",
    "scan_n_numbers_all_even_bets",
    "Quorvane_Strategy",
    "Quorvane_Simulator",
    "Quorvane_Percentage",
    "Quorvane_Optimal_Base_Unit",
]
ONE_ARGUMENT_FUNCTIONS = FUNCTION_NAMES[:6]
# The functions taking their arguments by position or keyword: name -> (parameters, how many are required).
SELECTOR_PARAMETERS = ["casino", "table", "just_start", "result", "results"]
KEYWORD_FUNCTIONS: dict[str, tuple[list[str], int]] = {
    "bet_on_last_color": (SELECTOR_PARAMETERS, 5),
    "bet_on_last_range": (SELECTOR_PARAMETERS, 5),
    "bet_on_last_parity": (SELECTOR_PARAMETERS, 5),
    "scan_n_numbers": (["casino", "table", "currency", "balance", "initial_balance", "version", "option",
                        "scan_times", "just_start"], 9),
    "scan_n_numbers_all_even_bets": (["casino", "table", "currency", "balance", "initial_balance", "version",
                                      "scan_times", "just_start"], 8),
    "Quorvane_Strategy": (["casino", "table", "currency", "base_unit", "initial_balance", "goal", "max_loss", "number",
                           "to_addr", "version", "liveStats"], 11),
    "Quorvane_Simulator": (["base_unit", "initial_balance", "goal", "max_loss"], 4),
    "Quorvane_Percentage": (["base_unit", "initial_balance", "goal", "max_loss", "username", "already_checked"], 5),
    "Quorvane_Optimal_Base_Unit": (["casino", "table", "currency", "initial_balance", "goal", "max_loss",
                                    "username"], 7),
}


@pytest.fixture
def run_python(tmp_path):
    """Runs `code` in a fresh interpreter that finds the given host modules (name -> source)."""

    def run(code: str, host_modules: dict[str, str]) -> subprocess.CompletedProcess:
        for name, source in host_modules.items():
            (tmp_path / f"{name}.py").write_text(source)
        return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], cwd=tmp_path,
                              env={**os.environ, "PYTHONPATH": str(tmp_path)},
                              capture_output=True, text=True, check=False)

    return run


BOTH_HOST_MODULES = {"Spinwright": "", "Live_Graph": ""}


def test_import_binds_the_modules_in_order_then_the_functions(run_python):
    outcome = run_python("""
        import builtins, json
        for name in ("time", "datetime", "os", "tkinter", "tkinter.messagebox", "json", "random"):
            __import__(name)
        requested = []
        real_import = builtins.__import__
        watched = {"Quorvane", "Spinwright", "time", "datetime", "os", "tkinter", "tkinter.messagebox", "json",
                   "random", "Live_Graph"}
        def recording_import(name, *args, **kwargs):
            if name in watched:  # the import system's own lazy imports are not the module's
                requested.append(name)
            return real_import(name, *args, **kwargs)
        builtins.__import__ = recording_import
        import Quorvane
        builtins.__import__ = real_import
        print(json.dumps({"requested": requested,
                          "bound": [n for n in vars(Quorvane) if not n.startswith("__")]}))
    """, BOTH_HOST_MODULES)
    assert outcome.returncode == 0, outcome.stderr
    report = json.loads(outcome.stdout)  # also proves the import itself printed nothing
    assert report["requested"] == ["Quorvane", "Spinwright", "time", "datetime", "os", "tkinter",
                                   "tkinter.messagebox", "json", "random", "Live_Graph"]
    assert report["bound"][: len(IMPORTED_NAMES)] == IMPORTED_NAMES
    assert report["bound"][len(IMPORTED_NAMES):len(IMPORTED_NAMES) + len(FUNCTION_NAMES)] == FUNCTION_NAMES


def test_bindings_are_the_modules_themselves():
    import datetime
    import json
    import os
    import random
    import time
    import tkinter
    import tkinter.messagebox

    expected = {"Spinwright": sys.modules["Spinwright"], "time": time, "datetime": datetime.datetime, "os": os,
                "tk": tkinter, "messagebox": tkinter.messagebox, "json": json, "random": random,
                "Live_Graph": sys.modules["Live_Graph"]}
    for name, value in expected.items():
        assert getattr(Quorvane, name) is value, name


@pytest.mark.parametrize("missing", ["Spinwright", "Live_Graph"])
def test_failing_import_leaves_no_module_and_a_later_import_succeeds(run_python, missing):
    present = {name: "" for name in BOTH_HOST_MODULES if name != missing}
    outcome = run_python(f"""
        import sys, types, tkinter
        try:
            import Quorvane
        except ModuleNotFoundError as error:
            print("failed:", error.name)
        print("left behind:", "Quorvane" in sys.modules)
        print("window:", tkinter._default_root)
        sys.modules["{missing}"] = types.ModuleType("{missing}")
        import Quorvane
        print("bound:", Quorvane.{missing} is sys.modules["{missing}"])
    """, present)
    assert outcome.returncode == 0, outcome.stderr
    assert outcome.stdout.splitlines() == [f"failed: {missing}", "left behind: False", "window: None", "bound: True"]


def test_second_import_returns_the_same_module_and_functions():
    functions = [getattr(Quorvane, name) for name in FUNCTION_NAMES]
    again = importlib.import_module("Quorvane")
    assert again is Quorvane
    assert [getattr(again, name) for name in FUNCTION_NAMES] == functions
    assert all(getattr(again, name) is f for name, f in zip(FUNCTION_NAMES, functions))


def test_module_has_no_docstring():
    assert Quorvane.__doc__ is None


@pytest.mark.parametrize("name", FUNCTION_NAMES)
def test_functions_belong_to_the_module(name):
    function = getattr(Quorvane, name)
    assert function.__module__ == "Quorvane"
    assert function.__self__ is Quorvane
    assert function.__name__ == name


def test_only_the_two_dozen_helpers_have_docstrings():
    documented = {name for name in FUNCTION_NAMES if getattr(Quorvane, name).__doc__ is not None}
    assert documented == {"first_two_dozens", "dozens_other_than_first"}


def test_docstrings_are_exact():
    assert Quorvane.first_two_dozens.__doc__ == (
        "\n"
        "    Returns exactly two dozens:\n"
        "      - If results contain \u22652 distinct nonzero dozens, returns the first two in order seen.\n"
        "      - If all nonzero results map to the same dozen, returns [that_dozen, one_other_dozen].\n"
        "      - If there are no nonzero dozens in results, returns [1, 3] by default.\n"
        "    "
    )
    assert Quorvane.dozens_other_than_first.__doc__ == (
        "\n"
        "    Returns the two dozens different from the first nonzero dozen seen in results.\n"
        "    - If no nonzero dozens are found, defaults to [1, 3].\n"
        "    "
    )


@pytest.mark.parametrize("name", ONE_ARGUMENT_FUNCTIONS)
@pytest.mark.parametrize("call", [
    pytest.param(lambda f: f(), id="no argument"),
    pytest.param(lambda f: f([1], [2]), id="two arguments"),
    pytest.param(lambda f: f(results=[1]), id="keyword"),
    pytest.param(lambda f: f([1], extra=1), id="extra keyword"),
])
def test_one_argument_functions_reject_any_other_call(name, call):
    with pytest.raises(TypeError):
        call(getattr(Quorvane, name))


def test_callee_is_looked_up_at_each_call(monkeypatch):
    monkeypatch.setattr(Quorvane, "get_dozen", lambda result: 3)
    assert Quorvane.first_two_dozens([1, 2]) == [3, 1]
    monkeypatch.setattr(Quorvane, "get_dozen", lambda result: 2)
    assert Quorvane.dozens_other_than_first([1]) == [1, 3]


def test_a_deleted_global_is_a_name_error(monkeypatch):
    monkeypatch.delattr(Quorvane, "get_dozen")
    with pytest.raises(NameError, match="name 'get_dozen' is not defined"):
        Quorvane.first_two_dozens([5])


def test_replaced_standard_modules_take_effect(monkeypatch, tmp_path):
    form = tmp_path / "form_data.txt"
    form.write_text("{}")
    monkeypatch.setattr(Quorvane, "json", types.SimpleNamespace(load=lambda file: "decoded by the replacement"))
    assert Quorvane.read_data_from_file(str(form)) == "decoded by the replacement"
    fake_path = types.SimpleNamespace(getsize=lambda path: 0)
    monkeypatch.setattr(Quorvane, "os", types.SimpleNamespace(path=fake_path))
    assert Quorvane.read_data_from_file(str(form)) is None


def python_twin(name: str, parameters: list[str], required: int):
    """A plain `def` with the same name and parameters, whose argument errors are the reference."""
    rendered = [p if i < required else f"{p}=False" for i, p in enumerate(parameters)]
    namespace: dict = {}
    exec(f"def {name}({', '.join(rendered)}): pass", namespace)
    return namespace[name]


def bad_calls(parameters: list[str], required: int):
    values = list(range(len(parameters)))
    yield "no arguments", (), {}
    yield "one too few", tuple(values[: required - 1]), {}
    yield "one too many", tuple(values) + (99,), {}
    yield "unknown keyword", tuple(values[:required]), {"unknown": 1}
    yield "given twice", tuple(values[:required]), {parameters[0]: 1}
    yield "last by keyword, others missing", (), {parameters[-1]: 1}


@pytest.mark.parametrize("name", KEYWORD_FUNCTIONS)
def test_argument_errors_match_a_python_function(name):
    parameters, required = KEYWORD_FUNCTIONS[name]
    twin = python_twin(name, parameters, required)
    for case, args, kwargs in bad_calls(parameters, required):
        with pytest.raises(TypeError) as expected:
            twin(*args, **kwargs)
        with pytest.raises(TypeError) as raised:
            getattr(Quorvane, name)(*args, **kwargs)
        assert str(raised.value) == str(expected.value), case
