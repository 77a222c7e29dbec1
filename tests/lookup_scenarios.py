"""Estimates during which a name a play looks up is replaced, run on `Quorvane` and on the
plain-Python rendering alike, so that a test can compare everything the two did.

A `Table` is made afresh for each run: a host module whose `fibonacci` records its calls, a
`random` module whose `choice` is bound to a generator of a fresh subclass of `random.Random`
(with a fresh base class between them, so that a class can be changed without touching the
standard library), and the replacements' own objects. `run` binds the table into the module,
makes the replacement at the moment asked for and answers with the estimates, the calls the host
received and the state of every generator. Used in-process by the tests and, for interpreters set
up in a particular way, by the scripts they run in a subprocess.
"""

from __future__ import annotations

import importlib.util
import random
import types
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

RENDERING_PATH = Path(__file__).resolve().parent.parent / "bench" / "python_estimators.py"

# Short plays (balance 20, target 24, limit 14), so that the rendering's 10000 plays stay quick.
SETTINGS = (1, 20, 4, 6, "user", True)
SEED = 11
FIBONACCI = [1, 1]
while len(FIBONACCI) < 100:
    FIBONACCI.append(FIBONACCI[-1] + FIBONACCI[-2])


def load_rendering() -> types.ModuleType:
    """A fresh instance of the plain-Python rendering."""
    found = importlib.util.spec_from_file_location("python_estimators", RENDERING_PATH)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


@dataclass
class Table:
    module: types.ModuleType  # Quorvane, or an instance of the rendering
    calls: list = field(default_factory=list)
    hook: Callable[[int, int], None] | None = None  # called with (call number, step) at each fibonacci call

    def __post_init__(self) -> None:
        self.host = self._host("fibonacci")
        self.other_host = self._host("other host's fibonacci")
        self.base = type("Base", (random.Random,), {})
        self.generator_class = type("Generator", (self.base,), {})
        self.generator = self.generator_class(SEED)
        self.other_generator = random.Random(SEED + 1)
        self.random = types.ModuleType("random")
        self.random.choice = self.generator.choice
        self.other_random = types.ModuleType("random")
        self.other_random.choice = self.other_generator.choice

    def _host(self, label: str) -> types.ModuleType:
        host = types.ModuleType("Spinwright")

        def fibonacci(step):
            self.calls.append((label, step))
            if self.hook is not None:
                self.hook(len(self.calls), step)
            return FIBONACCI[step]

        host.fibonacci = fibonacci
        return host

    def other_bits(self, k: int) -> int:
        return self.other_generator.getrandbits(k)

    def bind(self) -> None:
        self.module.Spinwright = self.host
        self.module.random = self.random

    def states(self) -> tuple:
        return self.generator.getstate(), self.other_generator.getstate()


def _other_class() -> type:
    return type("Other", (random.Random,), {"_randbelow": lambda self, n: self.getrandbits(6) % n})


def _module_class_with(fibonacci: Callable) -> type:
    """A module class whose own `fibonacci` (a property) takes precedence over the namespace's."""
    return type("Host", (types.ModuleType,), {"fibonacci": property(lambda self: fibonacci)})


# Each replacement changes what the next stake or spin does, so that one seen late shows.
REPLACEMENTS: dict[str, Callable[[Table], None]] = {
    "Quorvane.Spinwright": lambda t: setattr(t.module, "Spinwright", t.other_host),
    "Spinwright.fibonacci": lambda t: setattr(t.host, "fibonacci", t.other_host.fibonacci),
    "the host module's __class__": lambda t: setattr(t.host, "__class__", _module_class_with(t.other_host.fibonacci)),
    "Quorvane.random": lambda t: setattr(t.module, "random", t.other_random),
    "Quorvane.random, a generator itself": lambda t: setattr(t.module, "random", t.other_generator),
    "random.choice": lambda t: setattr(t.random, "choice", t.other_generator.choice),
    "_randbelow on the instance": lambda t: setattr(t.generator, "_randbelow", lambda n: t.generator.getrandbits(6) % n),
    "getrandbits on the instance": lambda t: setattr(t.generator, "getrandbits", t.other_bits),
    "_randbelow on the class": lambda t: setattr(t.generator_class, "_randbelow",
                                                 lambda self, n: self.getrandbits(6) % n),
    "getrandbits on the class": lambda t: setattr(t.generator_class, "getrandbits", lambda self, k: t.other_bits(k)),
    "getrandbits on a base class": lambda t: setattr(t.base, "getrandbits", lambda self, k: t.other_bits(k)),
    "the generator's __class__": lambda t: setattr(t.generator, "__class__", _other_class()),
    "the generator's __dict__": lambda t: setattr(t.generator, "__dict__", {
        **vars(t.generator), "_randbelow": lambda n: t.generator.getrandbits(6) % n}),
}

# The fibonacci call at which a replacement is made during an estimate: well into it, and one
# with a step above 0, which comes after a spin of its play.
CALL = 300


def run(module: types.ModuleType, replacement: str | None, moment: str) -> tuple:
    """Two estimates with `replacement` made at `moment`: between the estimates, between two plays
    of the first, or in the middle of one of its plays (by the host's fibonacci). A replacement
    of None changes nothing at that moment."""
    table = Table(module)
    table.bind()
    replace = REPLACEMENTS[replacement] if replacement is not None else lambda t: None
    own_simulator = module.Quorvane_Simulator

    def between_plays(*settings):
        # Played in place of one pass of the estimate, which looks its simulator up for each.
        module.Quorvane_Simulator = own_simulator
        replace(table)
        return own_simulator(*settings)

    def hook(call: int, step: int) -> None:
        if call >= CALL and step > 0 and table.hook is hook:
            table.hook = None
            if moment == "mid-play":
                replace(table)
            else:
                module.Quorvane_Simulator = between_plays

    random.seed(SEED)  # the shared generator, which nothing should draw from
    estimates = []
    if moment == "between estimates":
        estimates.append(module.Quorvane_Percentage(*SETTINGS))
        replace(table)
    else:
        table.hook = hook
    estimates.append(module.Quorvane_Percentage(*SETTINGS))
    assert table.hook is None, "the replacement was never made"
    return estimates, table.calls, table.states(), random.getstate()


MOMENTS = ["between estimates", "between plays", "mid-play"]


def differences(replacements=REPLACEMENTS, moments=MOMENTS, native: types.ModuleType | None = None) -> list[str]:
    """The scenarios in which `native` (Quorvane as imported) and the rendering disagree."""
    if native is None:
        import Quorvane as native
    found = []
    for replacement in replacements:
        for moment in moments:
            if run(native, replacement, moment) != run(load_rendering(), replacement, moment):
                found.append(f"{replacement}, {moment}")
    return found
