"""Estimates during which a name a play looks up is replaced, run on `Quorvane` and on the
plain-Python rendering alike, so that a test can compare everything the two did.

A `Table` is made afresh for each run: a host module whose `fibonacci` records its calls, a
`random` module whose `choice` is bound to a generator of a fresh subclass of `random.Random`
(with a fresh base class between them, so that a class can be changed without touching the
standard library), and the replacements' own objects. `run` binds the table into the module,
makes the replacement at the moment asked for and answers with the estimates, the calls the host
received and the state of every generator. A replacement of the standard library's own objects
(the stock methods' code, `len`) lasts until the run ends. Used in-process by the tests and, for
interpreters set up in a particular way, by the scripts they run in a subprocess.

`run_with_a_meddling_key` plays an estimate whose generator's class dictionary holds a key that
the lookup of `_randbelow` compares with, and whose `__eq__` changes the class or the generator;
`choice_calls_in_an_estimate` tells whether an estimate's draws were made natively.
"""

from __future__ import annotations

import builtins
import gc
import importlib.util
import random
import sys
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
    undo: list[Callable[[], None]] = field(default_factory=list)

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

    def patch(self, target: object, name: str, value: object) -> None:
        """`target.name = value` until `restore`: for objects every run shares."""
        if hasattr(target, name):
            previous = getattr(target, name)
            self.undo.append(lambda: setattr(target, name, previous))
        else:
            self.undo.append(lambda: delattr(target, name))
        setattr(target, name, value)

    def restore(self) -> None:
        while self.undo:
            self.undo.pop()()


def _other_class() -> type:
    return type("Other", (random.Random,), {"_randbelow": lambda self, n: self.getrandbits(6) % n})


class Redrawn:
    """Code for the stock methods that draws otherwise: from the first 19 pockets only, and
    from 6 bits drawn once."""

    def choice(self, seq):
        return seq[self._randbelow(19)]

    def _randbelow_with_getrandbits(self, n):
        return self.getrandbits(6) % n


_len = len


def len_of_19_pockets(seq):
    """A builtin len that gives the wheel's range(37) 19 pockets and measures anything else truly."""
    return 19 if type(seq) is range else _len(seq)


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
    "choice's code": lambda t: t.patch(random.Random.choice, "__code__", Redrawn.choice.__code__),
    "_randbelow's code": lambda t: t.patch(random.Random._randbelow_with_getrandbits, "__code__",
                                           Redrawn._randbelow_with_getrandbits.__code__),
    "len in random's namespace": lambda t: t.patch(random, "len", len_of_19_pockets),
    "len in the builtins": lambda t: t.patch(builtins, "len", len_of_19_pockets),
}

# The replacements of the standard library's own objects, which each run undoes.
STANDARD_LIBRARY_CHANGES = ["choice's code", "_randbelow's code", "len in random's namespace", "len in the builtins"]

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
    try:
        if moment == "between estimates":
            estimates.append(module.Quorvane_Percentage(*SETTINGS))
            replace(table)
        else:
            table.hook = hook
        estimates.append(module.Quorvane_Percentage(*SETTINGS))
    finally:
        table.restore()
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


# --- code run by the lookups of the recognition itself ------------------------------------------

class MeddlingKey:
    """A dictionary key that a lookup of `name` compares with (it has that name's hash): its
    `__eq__` runs `meddle`, once, then answers that it is another key."""

    def __init__(self, name: str) -> None:
        self.hash = hash(name)
        self.meddle: Callable[[], None] | None = None

    def __hash__(self) -> int:
        return self.hash

    def __eq__(self, other: object) -> bool:
        meddle, self.meddle = self.meddle, None
        if meddle is not None:
            meddle()
        return False


def _other_bases(generator: random.Random) -> None:
    type(generator).__bases__ = (random.Random,)


def _other_class_and_collect(generator: random.Random) -> None:
    generator.__class__ = type("Other", (random.Random,), {})
    gc.collect()


def _randbelow_on_the_class(generator: random.Random) -> None:
    type(generator)._randbelow = lambda self, n: self.getrandbits(6) % n


@dataclass(frozen=True)
class Meddling:
    looked_up: str  # the name whose lookup compares with the key
    where: str  # "class": a class of the generator's MRO holds the key; "instance": its instance dictionary
    meddle: Callable[[random.Random], None]


# What a key's __eq__ does to the generator during the first lookup that compares with it. A change
# to the very attribute the interpreter is looking up in the classes is left out: the interpreter
# keeps the answer of that lookup in its type cache, where a later change may or may not evict it.
MEDDLING: dict[str, Meddling] = {
    "other bases, which frees the class's long MRO": Meddling("_randbelow", "class", _other_bases),
    "another class, and the old one collected": Meddling("_randbelow", "class", _other_class_and_collect),
    "_randbelow set on the class, in a lookup of getrandbits": Meddling("getrandbits", "class",
                                                                        _randbelow_on_the_class),
    "_randbelow set on the class, in the instance dictionary": Meddling("_randbelow", "instance",
                                                                        _randbelow_on_the_class),
}


def _meddled_generator(meddling: Meddling, key: MeddlingKey) -> random.Random:
    """A generator whose class has no owner but it (so that the class can be collected) and an MRO
    longer than the interpreter keeps freed tuples for reuse, with `key` where `meddling` says."""
    chain = random.Random
    for depth in range(25):
        chain = type(f"Link{depth}", (chain,), {})
    holder = type("Holder", (chain,), {key: None} if meddling.where == "class" else {})
    generator = type("Generator", (holder,), {})(SEED)
    if meddling.where == "instance":
        vars(generator)[key] = None
    return generator


def run_with_a_meddling_key(module: types.ModuleType, meddling: str) -> tuple:
    """An estimate whose generator holds a `MeddlingKey` that makes the change `meddling` names
    during the first lookup that compares with it (the rendering's or the recognition's): the
    estimate, the host's calls and the generators' states afterwards."""
    table = Table(module)
    meddled = MEDDLING[meddling]
    key = MeddlingKey(meddled.looked_up)
    generator = _meddled_generator(meddled, key)
    table.random.choice = generator.choice
    table.bind()
    key.meddle = lambda: meddled.meddle(generator)
    random.seed(SEED)
    estimate = module.Quorvane_Percentage(*SETTINGS)
    assert key.meddle is None, "the key was never compared with"
    return estimate, table.calls, generator.getstate(), random.getstate()


def run_on_the_shared_generator(module: types.ModuleType, shared: types.ModuleType) -> tuple:
    """An estimate of `module` drawn through `shared` (a `random` module, with its generator as the
    host leaves it): the estimate, the host's calls and that generator's state afterwards."""
    table = Table(module)
    module.Spinwright, module.random = table.host, shared
    shared.seed(SEED)
    estimate = module.Quorvane_Percentage(*SETTINGS)
    return estimate, table.calls, shared.getstate()


# --- native draws -----------------------------------------------------------------------------

def choice_calls_in_an_estimate(module: types.ModuleType, wheel: types.ModuleType | None = None) -> int:
    """How many Python functions named `choice` an estimate of `module` calls when it draws from
    `wheel` (by default the table's, a generator of a subclass of random.Random): none when its
    draws are made natively."""
    table = Table(module)
    table.bind()
    if wheel is not None:
        module.random = wheel
    calls = 0

    def count(frame, event, argument):
        nonlocal calls
        calls += event == "call" and frame.f_code.co_name == "choice"

    sys.setprofile(count)
    try:
        module.Quorvane_Percentage(*SETTINGS)
    finally:
        sys.setprofile(None)
    return calls
