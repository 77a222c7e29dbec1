"""The simulated host's modules import one way: the demo and the backtester above the session
package, the session package above the simulated table; within the backtester, each stage of a run
only from the stages before it, and the command from all of them.

Every import counts, those made inside a function too: a module is read, never imported."""

import ast
from collections.abc import Iterator
from pathlib import Path

import pytest
from conftest import SIMULATED_HOST

# The parts of simulated_host, lowest first: a module may import from its own layer and those below it.
# A dotted name belongs to the layer of its longest prefix listed here.
LAYERS = (
    ("simulated_table",),
    ("Spinwright", "Live_Graph"),  # the host's modules, acting on the table that is seated
    ("session",),
    ("backtest.play",),
    ("backtest.figures",),
    ("backtest.outputs",),
    ("backtest",),  # the command, on top of its stages
    ("demo",),
)
LAYER = {prefix: rank for rank, prefixes in enumerate(LAYERS) for prefix in prefixes}

BACKTEST_STAGES = {"play", "figures", "outputs"}
BACKTEST_COMMAND = {"__init__", "__main__", "command", "combinations", "demo_step"}


def layer_of(name: str) -> int | None:
    """The layer of a dotted module name; None for a module from elsewhere (the standard library, a package)."""
    parts = name.split(".")
    for length in range(len(parts), 0, -1):
        if (prefix := ".".join(parts[:length])) in LAYER:
            return LAYER[prefix]
    return None


def module_name(path: Path, root: Path) -> str:
    parts = path.relative_to(root).with_suffix("").parts
    return ".".join(parts[:-1] if parts[-1] == "__init__" else parts)


def imported_names(path: Path, module: str) -> Iterator[tuple[int, str]]:
    """The line and the dotted name of everything the module imports: `from a.b import c` imports `a.b.c`,
    which is a module or a name of `a.b` (either way of `a.b`'s layer or below it)."""
    package = module if path.name == "__init__.py" else module.rpartition(".")[0]
    for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"), str(path))):
        if isinstance(node, ast.Import):
            for alias in node.names:
                yield node.lineno, alias.name
        elif isinstance(node, ast.ImportFrom):
            base = node.module or ""
            if node.level:
                above = package.split(".")[:len(package.split(".")) - (node.level - 1)]
                base = ".".join([*above, *([base] if base else [])])
            for alias in node.names:
                yield node.lineno, base if alias.name == "*" else f"{base}.{alias.name}"


def wrong_way(root: Path) -> list[str]:
    """Every module under `root` in no layer, and every import of a layer above the importing module's."""
    found = []
    for path in sorted(root.rglob("*.py")):
        where = path.relative_to(root).as_posix()
        module = module_name(path, root)
        rank = layer_of(module)
        if rank is None:
            found.append(f"{where}: in no layer")
            continue
        for line, name in imported_names(path, module):
            if (target := layer_of(name)) is not None and target > rank:
                found.append(f"{where}:{line}: imports {name}, above it")
    return found


def test_the_simulated_host_imports_one_way():
    assert wrong_way(SIMULATED_HOST) == []


@pytest.mark.parametrize("module, source, said", [
    ("session/summary.py", "from backtest.figures.summary import Summary\n",
     ["session/summary.py:1: imports backtest.figures.summary.Summary, above it"]),
    ("simulated_table/table.py", "import os\nimport session.stop\n",
     ["simulated_table/table.py:2: imports session.stop, above it"]),
    ("backtest/play/runner.py", "from ..figures import summary\n",
     ["backtest/play/runner.py:1: imports backtest.figures.summary, above it"]),
    ("backtest/play/runner.py", "def play():\n    from ..outputs.report import describe\n",
     ["backtest/play/runner.py:2: imports backtest.outputs.report.describe, above it"]),
    ("backtest/outputs/__init__.py", "from .. import command\n",
     ["backtest/outputs/__init__.py:1: imports backtest.command, above it"]),
    ("backtest/command.py", "from .outputs.report import describe\nimport demo\n",
     ["backtest/command.py:2: imports demo, above it"]),
    ("backtest/figures/summary.py", "from ..play.session import SessionRecord\nfrom . import repeated_play\n", []),
    ("session/stop.py", "import statistics\nfrom simulated_table import AREAS\nfrom .options import ANY_EVEN_BET\n", []),
    ("demo.py", "from backtest import demo_step\n", []),
    ("tools/sweep.py", "import backtest\n", ["tools/sweep.py: in no layer"]),
], ids=["session above the backtester", "table above the session", "play from figures", "inside a function",
        "a stage from the command", "the command from the demo", "figures from play", "the session from the table",
        "the demo from the backtester", "a module in no layer"])
def test_an_import_the_wrong_way_is_found(tmp_path, module, source, said):
    path = tmp_path / module
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(source)
    assert wrong_way(tmp_path) == said


def test_the_backtester_holds_its_command_and_its_stages_and_each_package_says_what_it_holds():
    backtest = SIMULATED_HOST / "backtest"
    assert {path.stem for path in backtest.glob("*.py")} == BACKTEST_COMMAND
    assert {path.name for path in backtest.iterdir() if path.is_dir() and path.name != "__pycache__"} == BACKTEST_STAGES
    for package in SIMULATED_HOST.rglob("__init__.py"):
        assert ast.get_docstring(ast.parse(package.read_text(encoding="utf-8"))), package
