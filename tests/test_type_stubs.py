"""The modules' type stubs: installed with them, true to what the built modules offer and how they take their
arguments, and found by a type checker in the environment they are installed into."""

import ast
import os
import re
import subprocess
import sys
import textwrap
from collections.abc import Callable

import pytest

import Quorvane
from installer_support import installer_in_this_process
from stub_support import STUB_SOURCES, argument_mismatches, installed_stubs, run_stubtest

MODULES = list(STUB_SOURCES)


@pytest.fixture(scope="module")
def modules(tmp_path_factory) -> dict:
    return {"Quorvane": Quorvane,
            "Add_strategy_Quorvane": installer_in_this_process(tmp_path_factory.mktemp("bundle"))}


@pytest.mark.parametrize("module", MODULES)
def test_the_stub_is_installed_beside_the_module_and_as_its_stub_package(module):
    for installed in installed_stubs(module):
        assert installed.read_bytes() == STUB_SOURCES[module].read_bytes(), installed


def test_stubtest_finds_the_stubs_true_to_the_modules(tmp_path):
    checked = run_stubtest({module: path.read_text() for module, path in STUB_SOURCES.items()}, tmp_path)
    assert checked.returncode == 0, checked.stdout + checked.stderr


@pytest.mark.parametrize("module", MODULES)
def test_each_function_takes_its_arguments_as_the_stub_declares(modules, module):
    assert argument_mismatches(modules[module], STUB_SOURCES[module].read_text()) == []


# What a type checker sees of the installed modules: a wrong call of each is an error of its own, and
# nothing else is (a module whose stub it could not find would be an error, and its calls none).
HOST_CODE = """\
    import Add_strategy_Quorvane
    import Quorvane

    estimate: str = Quorvane.Quorvane_Percentage(1, 100, 10, 50, "player")
    Add_strategy_Quorvane.add_code_after_line("index.html", "<p>", anchor="<body>")
"""


def test_a_type_checker_finds_the_installed_stubs(tmp_path):
    (tmp_path / "host.py").write_text(textwrap.dedent(HOST_CODE))
    environment = {name: value for name, value in os.environ.items() if name != "MYPYPATH"}
    checked = subprocess.run([sys.executable, "-m", "mypy", "--no-error-summary", f"--cache-dir={os.devnull}",
                              "host.py"], cwd=tmp_path, env=environment, capture_output=True, text=True, check=False)
    errors = re.findall(r"^host\.py:(\d+): error: .*\[([a-z-]+)\]$", checked.stdout, re.MULTILINE)
    assert errors == [("4", "assignment"), ("5", "call-arg")], checked.stdout + checked.stderr


# Wrong stubs the checks must catch. Names, and the types of values, are stubtest's to compare: one run
# over stubs with every such fault in place must name each.
def edited(stub: str, edit: Callable[[ast.Module], None]) -> str:
    tree = ast.parse(stub)
    edit(tree)
    return ast.unparse(tree)


def declaration(tree: ast.Module, name: str) -> ast.stmt:
    [found] = [node for node in tree.body
               if getattr(node, "name", None) == name or getattr(getattr(node, "target", None), "id", None) == name]
    return found


def remove(name: str) -> Callable[[ast.Module], None]:
    return lambda tree: tree.body.remove(declaration(tree, name))


def rename(name: str, new_name: str) -> Callable[[ast.Module], None]:
    return lambda tree: setattr(declaration(tree, name), "name", new_name)


def add_function(name: str) -> Callable[[ast.Module], None]:
    return lambda tree: tree.body.extend(ast.parse(f"def {name}() -> None: ...").body)


def retype(name: str, annotation: str) -> Callable[[ast.Module], None]:
    return lambda tree: setattr(declaration(tree, name), "annotation", ast.Name(annotation))


NAME_FAULTS = [
    pytest.param("Quorvane", remove("last_two_hit"), "Quorvane.last_two_hit is not present in stub",
                 id="function left out"),
    pytest.param("Quorvane", rename("get_dozen", "dozen_of"), "Quorvane.dozen_of is not present at runtime",
                 id="function renamed"),
    pytest.param("Quorvane", add_function("reset_progression"),
                 "Quorvane.reset_progression is not present at runtime", id="function the module lacks"),
    pytest.param("Add_strategy_Quorvane", remove("code4"), "Add_strategy_Quorvane.code4 is not present in stub",
                 id="attribute left out"),
    pytest.param("Add_strategy_Quorvane", retype("base_path", "int"),
                 "Add_strategy_Quorvane.base_path variable differs from runtime type", id="attribute mistyped"),
]


@pytest.fixture(scope="module")
def stubtest_of_faulty_stubs(tmp_path_factory) -> str:
    stubs = {module: path.read_text() for module, path in STUB_SOURCES.items()}
    for fault in NAME_FAULTS:
        module, edit, _ = fault.values
        stubs[module] = edited(stubs[module], edit)
    checked = run_stubtest(stubs, tmp_path_factory.mktemp("faulty"))
    assert checked.returncode == 1, checked.stdout + checked.stderr
    return checked.stdout


@pytest.mark.parametrize("module, edit, error", NAME_FAULTS)
def test_stubtest_names_a_stub_that_differs_from_the_module(stubtest_of_faulty_stubs, module, edit, error):
    assert re.search(f"^{re.escape(error)}", stubtest_of_faulty_stubs, re.MULTILINE), stubtest_of_faulty_stubs


def parameters(function: ast.FunctionDef) -> list[ast.arg]:
    return function.args.posonlyargs + function.args.args


def change_parameters(name: str, change: Callable[[ast.FunctionDef], None]) -> Callable[[ast.Module], None]:
    return lambda tree: change(declaration(tree, name))


def rename_parameter(old: str, new: str) -> Callable[[ast.FunctionDef], None]:
    return lambda function: setattr(next(p for p in parameters(function) if p.arg == old), "arg", new)


def swap_first_two(function: ast.FunctionDef) -> None:
    first, second = function.args.args[:2]
    first.arg, second.arg = second.arg, first.arg


def drop_last(function: ast.FunctionDef) -> None:
    function.args.args.pop()


def add_last(function: ast.FunctionDef) -> None:
    function.args.args.append(ast.arg("delay", ast.Name("float")))


def make_required(function: ast.FunctionDef) -> None:
    function.args.defaults = []


def make_last_optional(function: ast.FunctionDef) -> None:
    function.args.defaults = [ast.Constant(False)]


def allow_keywords(function: ast.FunctionDef) -> None:
    function.args.args, function.args.posonlyargs = function.args.posonlyargs, []


def forbid_keywords(function: ast.FunctionDef) -> None:
    function.args.posonlyargs, function.args.args = function.args.args, []


@pytest.mark.parametrize("module, function, change", [
    pytest.param("Quorvane", "Quorvane_Simulator", rename_parameter("max_loss", "loss_limit"), id="renamed"),
    pytest.param("Quorvane", "bet_on_last_color", swap_first_two, id="two swapped"),
    pytest.param("Quorvane", "Quorvane_Optimal_Base_Unit", drop_last, id="one left out"),
    pytest.param("Quorvane", "scan_n_numbers", add_last, id="one the function lacks"),
    pytest.param("Quorvane", "Quorvane_Percentage", make_required, id="optional one made required"),
    pytest.param("Quorvane", "Quorvane_Strategy", make_last_optional, id="required one made optional"),
    pytest.param("Quorvane", "get_dozen", allow_keywords, id="positional-only one taking a keyword"),
    pytest.param("Quorvane", "Quorvane_Simulator", forbid_keywords, id="keywords refused"),
    pytest.param("Add_strategy_Quorvane", "add_code_after_line", rename_parameter("target_line", "anchor"),
                 id="installer's renamed"),
])
def test_a_stub_declaring_other_parameters_is_caught(modules, module, function, change):
    stub = edited(STUB_SOURCES[module].read_text(), change_parameters(function, change))
    mismatches = argument_mismatches(modules[module], stub)
    assert mismatches and all(mismatch.startswith(f"{function}(") for mismatch in mismatches), mismatches
