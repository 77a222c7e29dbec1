"""Shared fixtures: a recording fake of the host application, and a reference-leak check.

`Quorvane` imports the host's modules `Spinwright` and `Live_Graph` when it is imported.
Placeholders stand in for them so the import succeeds; each test that talks to the host
gets a fresh `FakeHost` bound into the module, which records every call it receives, in
order and with its arguments, as the table would see them.
"""

import gc
import importlib.util
import sys
import types
from pathlib import Path
from typing import Any, Callable, NamedTuple

import pytest

for _name in ("Spinwright", "Live_Graph"):
    sys.modules.setdefault(_name, types.ModuleType(_name))

import Quorvane  # noqa: E402  (needs the placeholders above)

SIMULATED_HOST = Path(__file__).resolve().parents[1] / "simulated_host"


def load_simulated_table() -> types.ModuleType:
    """The simulated host's table package `simulated_table`, loaded from its path under its own
    name. simulated_host/ stays off the module path, so `import Spinwright` still gives the
    placeholder above; a test binds a table into `Quorvane` with `table.bindings()`."""
    if "simulated_table" not in sys.modules:
        spec = importlib.util.spec_from_file_location("simulated_table",
                                                      SIMULATED_HOST / "simulated_table" / "__init__.py")
        package = importlib.util.module_from_spec(spec)
        sys.modules["simulated_table"] = package
        spec.loader.exec_module(package)
    return sys.modules["simulated_table"]


# Every service of the host's `Spinwright` module, as the simulated host lists them.
SPINWRIGHT_SERVICES = load_simulated_table().SPINWRIGHT_SERVICES


def load_backtest() -> types.ModuleType:
    """The backtester package `backtest`, which imports the demo's `session` modules and
    `simulated_table` by name and is imported by name in its worker processes (which start with this
    process's module path). simulated_host/ goes at the end of the module path:
    `Spinwright` and `Live_Graph` are the placeholders above by then, and the backtester binds a
    table into `Quorvane` for each session."""
    load_simulated_table()
    if str(SIMULATED_HOST) not in sys.path:
        sys.path.append(str(SIMULATED_HOST))
    import backtest

    return backtest


class Call(NamedTuple):
    service: str
    args: tuple
    kwargs: dict


def _snapshot(value: Any) -> Any:
    # The strategy keeps mutating the lists it passes (series, results): record what the
    # host received at the moment of the call.
    return list(value) if isinstance(value, list) else value


class ScriptExhausted(AssertionError):
    """A service was called more often than the test scripted it."""


class FakeHost:
    """Fake `Spinwright` and `Live_Graph` modules recording every call in one ordered list.

    Every service answers None until told otherwise with `answer`. The live statistics
    window made by `Live_Graph.LiveGraph` records its method calls as "LiveGraph.<method>".
    """

    def __init__(self) -> None:
        self.calls: list[Call] = []
        self.spinwright = types.ModuleType("Spinwright")
        self.live_graph = types.ModuleType("Live_Graph")
        for service in SPINWRIGHT_SERVICES:
            self.answer(service, None)
        self.live_graph.LiveGraph = self._recorder("LiveGraph", lambda *args: FakeWindow(self))

    def answer(self, service: str, value: Any = None, *, answers: list | None = None,
               using: Callable | None = None) -> None:
        """Script `service`: a fixed `value`, one of `answers` per call in order (a further
        call fails the test), or whatever `using(*args)` returns."""
        if using is None and answers is not None:
            using = self._script(service, answers)
        elif using is None:
            using = lambda *args, **kwargs: value  # noqa: E731
        setattr(self.spinwright, service, self._recorder(service, using))

    def record(self, service: str, args: tuple, kwargs: dict) -> None:
        self.calls.append(Call(service, tuple(_snapshot(a) for a in args),
                               {k: _snapshot(v) for k, v in kwargs.items()}))

    def called(self, service: str) -> list[Call]:
        return [call for call in self.calls if call.service == service]

    def services(self) -> list[str]:
        return [call.service for call in self.calls]

    def _recorder(self, service: str, behaviour: Callable) -> Callable:
        def service_function(*args, **kwargs):
            self.record(service, args, kwargs)
            return behaviour(*args, **kwargs)

        service_function.__name__ = service
        return service_function

    @staticmethod
    def _script(service: str, answers: list) -> Callable:
        remaining = iter(answers)

        def next_answer(*args, **kwargs):
            try:
                return next(remaining)
            except StopIteration:
                raise ScriptExhausted(f"Spinwright.{service} called more often than scripted") from None

        return next_answer


class FakeWindow:
    """The live statistics window: records update_graph, keep_alive and run."""

    def __init__(self, host: FakeHost) -> None:
        self._host = host

    def __getattr__(self, method: str) -> Callable:
        def window_method(*args, **kwargs):
            self._host.record(f"LiveGraph.{method}", args, kwargs)

        return window_method


@pytest.fixture
def host(monkeypatch: pytest.MonkeyPatch) -> FakeHost:
    """A fresh recording host bound into `Quorvane` for the duration of one test."""
    fake = FakeHost()
    monkeypatch.setattr(Quorvane, "Spinwright", fake.spinwright)
    monkeypatch.setattr(Quorvane, "Live_Graph", fake.live_graph)
    return fake


def _long_lived_objects(extra: tuple) -> list:
    """The module's bindings and the host's services, whose references an entry point borrows
    on every call: a reference kept by mistake never shows as an allocation, only in their counts."""
    objects = list(vars(Quorvane).values()) + list(extra)
    for host_module in (Quorvane.Spinwright, Quorvane.Live_Graph):
        objects += vars(host_module).values()
    return [o for o in objects if sys.getrefcount(o) < 2**30]  # immortal objects cannot leak


@pytest.fixture
def assert_no_leak() -> Callable:
    """`assert_no_leak(action, watch=(...))` calls `action` many times and fails if the
    interpreter's allocated blocks grow with the number of calls, or if the reference count of
    a module binding, a host service or a watched object does. An action that raises is expected
    to raise the same exception type every time, so error paths are checked too."""
    if sys.getallocatedblocks() == 0:
        pytest.skip("this allocator counts no blocks (PYTHONMALLOC=malloc, the sanitizer run)")

    def run(action: Callable[[], Any], repeat: int = 1000, rounds: int = 3, watch: tuple = ()) -> None:
        def call() -> None:
            try:
                action()
            except Exception:  # an error path under test; its objects must be freed too
                pass

        for _ in range(100):
            call()
        watched = _long_lived_objects(watch)
        references_before = [sys.getrefcount(o) for o in watched]
        growth = []
        for _ in range(rounds):
            gc.collect()
            before = sys.getallocatedblocks()
            for _ in range(repeat):
                call()
            gc.collect()
            growth.append(sys.getallocatedblocks() - before)
        # A leak grows every round by at least one block per call; caches and free lists do not.
        assert min(growth) < repeat // 10, f"allocated blocks grew by {growth} over rounds of {repeat} calls"
        kept = [(o, sys.getrefcount(o) - count) for o, count in zip(watched, references_before)]
        assert [(o, extra) for o, extra in kept if extra >= repeat] == [], "references kept on every call"

    return run
