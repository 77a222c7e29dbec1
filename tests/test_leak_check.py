"""The leak check every entry point relies on must itself notice a leak."""

import pytest


def test_leak_check_notices_one_object_kept_per_call(assert_no_leak):
    kept = []
    with pytest.raises(AssertionError, match="allocated blocks grew"):
        assert_no_leak(lambda: kept.append(object()), repeat=200)


def test_leak_check_passes_a_clean_action(assert_no_leak):
    assert_no_leak(lambda: [object() for _ in range(3)], repeat=200)


def test_leak_check_notices_a_reference_kept_to_an_existing_object(assert_no_leak):
    shared = object()
    kept = []
    with pytest.raises(AssertionError, match="references kept"):
        assert_no_leak(lambda: kept.append(shared), repeat=200, watch=(shared,))
