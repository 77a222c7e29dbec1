"""The estimators' native round(x, 2) against the builtin, double for double.

The probe module (built for the tests only) applies the native rounding to a whole buffer, so
millions of values are compared in a second: random doubles of every magnitude and sign, and
every double next to a half-cent boundary, where the exact binary value decides the way.
"""

import math
import random
from array import array

import pytest

quorvane_cents_probe = pytest.importorskip("quorvane_cents_probe")


def native_rounding(values: array) -> array:
    rounded = array("d")
    rounded.frombytes(quorvane_cents_probe.round_to_cents_all(values))
    return rounded


def assert_same_as_builtin(values: array) -> None:
    expected = array("d", [round(value, 2) for value in values])
    rounded = native_rounding(values)
    if rounded.tobytes() != expected.tobytes():  # bit for bit: the sign of a zero counts too
        first = next(i for i in range(len(values))
                     if array("d", [rounded[i]]).tobytes() != array("d", [expected[i]]).tobytes())
        pytest.fail(f"round({values[first].hex()}, 2): native {rounded[first].hex()}, "
                    f"builtin {expected[first].hex()}")


def neighbours(value: float, ulps: int):
    """value and the `ulps` doubles on each side of it."""
    below = above = value
    yield value
    for _ in range(ulps):
        below, above = math.nextafter(below, -math.inf), math.nextafter(above, math.inf)
        yield below
        yield above


@pytest.mark.parametrize("value, expected", [
    (0.125, 0.12), (0.375, 0.38), (2.675, 2.67), (1.005, 1.0), (0.005, 0.01), (-0.005, -0.01),
    (-0.001, -0.0), (0.0, 0.0), (-0.0, -0.0), (1e-300, 0.0), (2.5e15 + 0.125, 2.5e15 + 0.125),
    (1e300, 1e300), (math.inf, math.inf), (-math.inf, -math.inf),
])
def test_known_values(value, expected):
    rounded = native_rounding(array("d", [value]))[0]
    assert rounded == expected and math.copysign(1, rounded) == math.copysign(1, expected)


def test_nan_stays_nan():
    assert math.isnan(native_rounding(array("d", [math.nan]))[0])


def test_random_doubles_of_every_magnitude_and_sign():
    generator = random.Random(20240229)
    values = array("d", [generator.choice((-1, 1)) * generator.random() * 10.0 ** generator.uniform(-6, 18)
                         for _ in range(1_000_000)])
    assert_same_as_builtin(values)


def test_random_bit_patterns():
    generator = random.Random(7)
    values = array("d")
    values.frombytes(generator.randbytes(8 * 100_000))
    assert_same_as_builtin(values)


def test_every_double_next_to_a_half_cent_up_to_two_thousand():
    values = array("d")
    for half_cents in range(1, 400_001, 2):  # 0.005, 0.015, ..., 1999.995
        for value in neighbours(half_cents / 200, 2):
            values.append(value)
            values.append(-value)
    assert_same_as_builtin(values)


def test_doubles_next_to_half_cents_of_large_amounts():
    generator = random.Random(11)
    values = array("d")
    for _ in range(60_000):
        half_cents = 2 * generator.randrange(10 ** generator.randint(5, 15)) + 1
        for value in neighbours(half_cents / 200, 2):
            values.append(value)
            values.append(-value)
    assert_same_as_builtin(values)
