"""The boundary where the interpreter calls into the modules: whatever C++ throws behind it becomes
a Python error, so nothing ends the host's process through std::terminate.

The probe module (built for the tests only) throws each kind of C++ exception through the two
boundaries the modules are made of: a function's and a module's execution step.
"""

import types

import pytest

probe = pytest.importorskip("quorvane_boundary_probe")

# What is thrown -> the Python error raised instead, and its message.
THROWN = [
    ("python error", ValueError, "set through the C API"),
    ("memory", MemoryError, ""),
    ("standard", RuntimeError, "position 7 is past the end"),
    ("standard, not UTF-8", RuntimeError, "caf\\xe9"),
    ("unknown", SystemError, "a C++ exception of unknown type reached the module's boundary"),
]


@pytest.mark.parametrize(("kind", "error", "message"), THROWN)
def test_a_function_raises_what_its_body_threw(kind, error, message):
    with pytest.raises(error) as raised:
        probe.throw_through_function(kind)
    assert raised.type is error
    assert str(raised.value) == message


@pytest.mark.parametrize(("kind", "error", "message"), THROWN)
def test_an_execution_step_raises_what_its_body_threw(kind, error, message):
    module = types.ModuleType("probed")
    module.kind = kind
    with pytest.raises(error) as raised:
        probe.throw_through_execution_step(module)
    assert raised.type is error
    assert str(raised.value) == message


def test_a_body_that_throws_nothing_returns():
    module = types.ModuleType("probed")
    module.kind = "nothing"
    assert probe.throw_through_function("nothing") is None
    assert probe.throw_through_execution_step(module) is None
