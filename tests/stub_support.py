"""What the type-stub tests share: where the stubs are, stubtest run in a fresh interpreter, and the calls
whose rejection shows a function's parameters.

stubtest compares the names a stub declares with the module's, and a variable's type with its value, but it
learns a function's parameters only from a signature the function carries, and the modules' functions carry
none (they bind their arguments natively, and no documentation string of theirs declares one). Their
parameters show in how they reject a call instead: the functions that take keywords reject a bad call with
the very message a `def` with those parameters gives, and the one-argument functions as any one-argument
builtin does. So each stub function becomes such a twin, and the module's function must reject every call
that the twin rejects, with the same message.
"""

import ast
import copy
import importlib.util
import inspect
import os
import re
import subprocess
import sys
from collections.abc import Callable, Iterator
from dataclasses import dataclass, field
from pathlib import Path
from types import ModuleType

SOURCE = Path(__file__).resolve().parents[1]
STUB_SOURCES = {
    "Quorvane": SOURCE / "strategy" / "Quorvane.pyi",
    "Add_strategy_Quorvane": SOURCE / "installer" / "Add_strategy_Quorvane.pyi",
}


def installed_stubs(module: str) -> list[Path]:
    """Where `pip install .` puts the stub of `module`: beside the module, and as its stub-only package."""
    folder = Path(importlib.util.find_spec(module).origin).parent  # found without importing the installer
    return [folder / f"{module}.pyi", folder / f"{module}-stubs" / "__init__.pyi"]


# Runs stubtest with the host's modules as empty placeholders, as in the tests' own process, and with the
# installer's import pointed at an empty bundle folder (the first argument), where it finds nothing to patch.
STUBTEST = """
import sys, types
for name in ("Spinwright", "Live_Graph"):
    sys.modules[name] = types.ModuleType(name)
sys._MEIPASS = sys.argv.pop(1)
from mypy.stubtest import main
sys.exit(main())
"""


def run_stubtest(stubs: dict[str, str], work: Path) -> subprocess.CompletedProcess:
    """stubtest of the built modules named in `stubs` against the stub texts given for them, one error a line.
    The stubs are found first on MYPYPATH, before the installed ones."""
    stub_folder, bundle = work / "stubs", work / "bundle"
    for folder in (stub_folder, bundle):
        folder.mkdir()
    for module, text in stubs.items():
        (stub_folder / f"{module}.pyi").write_text(text)
    return subprocess.run([sys.executable, "-c", STUBTEST, str(bundle), "--concise", *stubs], cwd=work,
                          env={**os.environ, "MYPYPATH": str(stub_folder)}, capture_output=True, text=True,
                          check=False)


@dataclass(frozen=True)
class Call:
    args: tuple = ()
    kwargs: dict = field(default_factory=dict)

    def __str__(self) -> str:
        given = [f"{len(self.args)} arguments"] if self.args else []
        return f"({', '.join(given + [f'{name}={value!r}' for name, value in self.kwargs.items()])})"


def outcome(function: Callable[..., object], call: Call) -> str:
    """How `function` takes `call`: its TypeError without the name it opens with (a `def`'s own, a builtin's
    qualified by its module's), or "accepted"."""
    try:
        function(*call.args, **call.kwargs)
    except TypeError as error:
        return "TypeError: " + re.sub(r"^[\w.]+\(\)", "()", str(error))
    except Exception:  # the call was bound, and the body failed on the placeholder arguments
        pass
    return "accepted"


def plain_def(declaration: ast.FunctionDef) -> Callable[..., None]:
    """The stub's function as a `def` with the same parameters that does nothing."""
    declaration = copy.deepcopy(declaration)
    parameters = declaration.args
    for parameter in (*parameters.posonlyargs, *parameters.args, *parameters.kwonlyargs, parameters.vararg,
                      parameters.kwarg):
        if parameter is not None:
            parameter.annotation = None
    parameters.defaults = [ast.Constant(None) for _ in parameters.defaults]
    parameters.kw_defaults = [None if default is None else ast.Constant(None) for default in parameters.kw_defaults]
    declaration.returns, declaration.decorator_list, declaration.body = None, [], [ast.Pass()]
    namespace: dict = {}
    exec(compile(ast.fix_missing_locations(ast.Module([declaration], [])), "<stub>", "exec"), namespace)
    return namespace[declaration.name]


def twin(declaration: ast.FunctionDef) -> Callable[..., object]:
    """What rejects calls as the module's function should: a function declared with one positional-only
    parameter alone takes it as a one-argument builtin does (`len` is one), any other as its `def` does."""
    function = plain_def(declaration)
    parameters = list(inspect.signature(function).parameters.values())
    if len(parameters) == 1 and parameters[0].kind is inspect.Parameter.POSITIONAL_ONLY:
        return len
    return function


def probing_calls(declaration: ast.FunctionDef) -> Iterator[Call]:
    """Calls that no function with the declared parameters takes, whose rejection names its parameters: no
    argument, too many, and each parameter alone by name."""
    yield Call()
    yield Call(args=(0,) * 64)
    for name in inspect.signature(plain_def(declaration)).parameters:
        yield Call(kwargs={name: 0})


def declared_functions(stub: str) -> list[ast.FunctionDef]:
    return [node for node in ast.parse(stub).body if isinstance(node, ast.FunctionDef)]


def argument_mismatches(module: ModuleType, stub: str) -> list[str]:
    """Every call by which a function of `module` shows parameters other than `stub` declares for it."""
    mismatches = []
    for declaration in declared_functions(stub):
        function = getattr(module, declaration.name, None)
        if function is None:
            mismatches.append(f"{declaration.name}: not in the module")
            continue
        reference = twin(declaration)
        for call in probing_calls(declaration):
            expected = outcome(reference, call)
            if expected == "accepted":
                continue  # a call the stub allows may run the function: not one to probe with
            found = outcome(function, call)
            if found != expected:
                mismatches.append(f"{declaration.name}{call}: the module says {found!r}, the stub {expected!r}")
    return mismatches
