"""The binomial chances behind a percentile's distribution-free interval, worked out by plain arithmetic
so that a browser's script finds the same bits."""

import math
from fractions import Fraction

import pytest
from conftest import load_backtest

load_backtest()
from session import sample_statistics as stats  # noqa: E402


@pytest.mark.parametrize("trials", [0, 1, 2, 5, 19, 20, 21, 60, 137, 400])
@pytest.mark.parametrize("percent", [5, 50, 95])
def test_the_binomial_chances_agree_with_the_exact_ones(trials, percent):
    chance = Fraction(percent, 100)
    at_most = stats._binomial_cdf(trials, percent / 100)
    exact = Fraction(0)
    for k in range(trials + 1):
        exact += math.comb(trials, k) * chance ** k * (1 - chance) ** (trials - k)
        assert at_most(k) == pytest.approx(float(exact), abs=1e-12)
    assert (at_most(-1), at_most(trials)) == (0.0, 1.0)


def test_the_binomial_chances_of_many_trials_neither_underflow_nor_lose_the_tails():
    at_most = stats._binomial_cdf(100_000, 0.05)  # 5000 expected, a standard deviation of 68.9
    assert at_most(5000 - 135) == pytest.approx(0.025, abs=2e-3) and at_most(4000) == 0.0 and at_most(6000) == 1.0
    assert all(at_most(k) <= at_most(k + 1) for k in range(4500, 5500))
