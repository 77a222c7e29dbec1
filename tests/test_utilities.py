"""The form-data reader and the result-history utilities."""

import json
import os

import pytest

import Quorvane


# --- read_data_from_file ---------------------------------------------------------------

@pytest.mark.parametrize("content, expected", [
    ("", None),
    ('{"wait": ""}', {"wait": ""}),
    ("null", None),
    ('{"option_menu_zephrant_even_bet": "Zephrant Red", "wait": 3}',
     {"option_menu_zephrant_even_bet": "Zephrant Red", "wait": 3}),
    ('[1, 2]\r\n', [1, 2]),
])
def test_read_data_from_file(tmp_path, content, expected):
    form = tmp_path / "form_data.txt"
    form.write_bytes(content.encode())
    assert Quorvane.read_data_from_file(str(form)) == expected


@pytest.mark.parametrize("content, error", [
    (b"   \n", json.JSONDecodeError),
    (b"{not json", json.JSONDecodeError),
    (b'{"wait": "\xff"}', UnicodeDecodeError),
])
def test_read_data_from_file_passes_errors_through(tmp_path, content, error):
    form = tmp_path / "form_data.txt"
    form.write_bytes(content)
    with pytest.raises(error):
        Quorvane.read_data_from_file(str(form))


def test_missing_file_is_the_size_query_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        Quorvane.read_data_from_file(str(tmp_path / "absent.txt"))


def test_size_follows_links(tmp_path):
    target = tmp_path / "form_data.txt"
    target.write_text("[3]")
    link = tmp_path / "link.txt"
    link.symlink_to(target)
    assert Quorvane.read_data_from_file(str(link)) == [3]


class TrackingOpen:
    """Stands in for the builtin open: records how it was called and whether the file was closed."""

    def __init__(self):
        self.calls = []
        self.files = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        file = open(*args, **kwargs)
        self.files.append(file)
        return file


@pytest.mark.parametrize("content", ['{"wait": "2"}', "{broken"])
def test_file_opened_with_the_default_encoding_and_always_closed(monkeypatch, tmp_path, content):
    form = tmp_path / "form_data.txt"
    form.write_text(content)
    tracking = TrackingOpen()
    monkeypatch.setattr(Quorvane, "open", tracking, raising=False)
    try:
        Quorvane.read_data_from_file(str(form))
    except json.JSONDecodeError:
        pass
    assert tracking.calls == [((str(form),), {})]
    assert tracking.files[0].closed


def test_empty_file_is_not_opened(monkeypatch, tmp_path):
    form = tmp_path / "form_data.txt"
    form.touch()
    tracking = TrackingOpen()
    monkeypatch.setattr(Quorvane, "open", tracking, raising=False)
    assert Quorvane.read_data_from_file(str(form)) is None
    assert tracking.calls == []


def test_a_failing_close_is_raised_with_the_decoding_error_as_context(monkeypatch, tmp_path):
    form = tmp_path / "form_data.txt"
    form.write_text("{broken")

    class FailingClose:
        def __init__(self, path):
            self._file = open(path)

        def read(self, *args):
            return self._file.read(*args)

        def close(self):
            self._file.close()
            raise OSError("close failed")

    monkeypatch.setattr(Quorvane, "open", FailingClose, raising=False)
    with pytest.raises(OSError, match="close failed") as raised:
        Quorvane.read_data_from_file(str(form))
    assert isinstance(raised.value.__context__, json.JSONDecodeError)


def test_path_like_argument(tmp_path):
    form = tmp_path / "form_data.txt"
    form.write_text('{"wait": 1}')
    assert Quorvane.read_data_from_file(form) == {"wait": 1}
    assert Quorvane.read_data_from_file(os.fsencode(form)) == {"wait": 1}


# --- process_data ----------------------------------------------------------------------

@pytest.mark.parametrize("data, expected", [
    ({}, (None, None, None)),
    ({"wait": "3"}, (None, None, "3")),
    ({"option_menu_zephrant_even_bet": " Zephrant Red ", "option_menu_zephrant_dozen_bet": "Zephrant Plague",
      "wait": "", "other": 1}, (" Zephrant Red ", "Zephrant Plague", "")),
])
def test_process_data(data, expected):
    assert Quorvane.process_data(data) == expected


def test_process_data_asks_the_mapping_for_each_key_in_order():
    asked = []

    class Recording(dict):
        def get(self, *args):
            asked.append(args)
            return len(asked)

    assert Quorvane.process_data(Recording()) == (1, 2, 3)
    assert asked == [("option_menu_zephrant_even_bet",), ("option_menu_zephrant_dozen_bet",), ("wait",)]


@pytest.mark.parametrize("data", [None, [1, 2], "text"])
def test_process_data_needs_a_get_operation(data):
    with pytest.raises(AttributeError):
        Quorvane.process_data(data)


# --- get_dozen --------------------------------------------------------------------------

@pytest.mark.parametrize("result, dozen", [
    (1, 1), (12, 1), (13, 2), (24, 2), (25, 3), (36, 3),
    (0, 0), (37, 0), (-1, 0),
    (12.5, 0), (24.0, 2), (0.5, 0), (True, 1), (float("nan"), 0),
])
def test_get_dozen(result, dozen):
    answer = Quorvane.get_dozen(result)
    assert answer == dozen and type(answer) is int


@pytest.mark.parametrize("result", [None, "5", [5]])
def test_get_dozen_needs_a_comparable_number(result):
    with pytest.raises(TypeError):
        Quorvane.get_dozen(result)


# --- last_two_hit -----------------------------------------------------------------------

@pytest.mark.parametrize("lst, expected", [
    ([], []),
    ([0, 0], []),
    ([7], [7]),
    ([3, 3, 0, 3], [3]),
    ([5, 0, 17, 17], [5, 17]),
    ([1, 2, 3], [2, 3]),
    ([2, 3, 3, 0, 3], [2, 3]),
    ((1, 0.0, 2), [1, 2]),
    ([2, 2.0, 1], [2, 1]),
    (range(5), [3, 4]),
])
def test_last_two_hit(lst, expected):
    assert Quorvane.last_two_hit(lst) == expected


def test_last_two_hit_returns_a_new_list_and_leaves_its_argument_alone():
    lst = [4, 9]
    answer = Quorvane.last_two_hit(lst)
    assert answer == [4, 9] and answer is not lst and lst == [4, 9]


@pytest.mark.parametrize("lst", [{1, 2}, iter([1, 2]), 5, None])
def test_last_two_hit_needs_a_reversible_sequence(lst):
    with pytest.raises(TypeError):
        Quorvane.last_two_hit(lst)


def test_last_two_hit_stops_once_two_values_are_found():
    seen = []

    class Watched(int):
        def __eq__(self, other):
            seen.append(int(self))
            return int(self) == other

        __hash__ = int.__hash__

    Quorvane.last_two_hit([Watched(v) for v in (9, 8, 7, 6)])
    assert seen[0] == 6 and 9 not in seen


# --- first_two_dozens and dozens_other_than_first --------------------------------------

@pytest.mark.parametrize("results, expected", [
    ([], [1, 3]),
    ([0, 0], [1, 3]),
    ([5, 7], [1, 2]),
    ([14], [2, 1]),
    ([30, 0, 31], [3, 1]),
    ([0, 30, 2, 15], [3, 1]),
    ([1, 12, 36], [1, 3]),
    ([37, 20, 0, 8], [2, 1]),
    ((x for x in (25, 13)), [3, 2]),
])
def test_first_two_dozens(results, expected):
    assert Quorvane.first_two_dozens(results) == expected


@pytest.mark.parametrize("results, expected", [
    ([0, 0, 14, 3], [1, 3]),
    ([], [1, 3]),
    ([36], [1, 2]),
    ([7, 30], [2, 3]),
    ([0, 37, 24.0], [1, 3]),
])
def test_dozens_other_than_first(results, expected):
    assert Quorvane.dozens_other_than_first(results) == expected


@pytest.mark.parametrize("function", [Quorvane.first_two_dozens, Quorvane.dozens_other_than_first])
@pytest.mark.parametrize("results, error", [(5, TypeError), ([0, None, 1], TypeError), (["1"], TypeError)])
def test_dozen_helpers_raise_at_the_first_bad_element(function, results, error):
    with pytest.raises(error):
        function(results)


def test_first_two_dozens_stops_reading_after_two_dozens():
    consumed = []

    def results():
        for value in (1, 14, 30, None):
            consumed.append(value)
            yield value

    assert Quorvane.first_two_dozens(results()) == [1, 2]
    assert consumed == [1, 14]


# --- reference leaks --------------------------------------------------------------------

def test_utilities_do_not_leak(assert_no_leak, tmp_path):
    form = tmp_path / "form_data.txt"
    form.write_text('{"wait": "3", "option_menu_zephrant_even_bet": "Zephrant Red"}')
    empty = tmp_path / "empty.txt"
    empty.touch()
    broken = tmp_path / "broken.txt"
    broken.write_text("{")
    actions = [
        lambda: Quorvane.read_data_from_file(str(form)),
        lambda: Quorvane.read_data_from_file(str(empty)),
        lambda: Quorvane.read_data_from_file(str(broken)),
        lambda: Quorvane.read_data_from_file(str(tmp_path / "absent")),
        lambda: Quorvane.process_data({"wait": "3"}),
        lambda: Quorvane.process_data(None),
        lambda: Quorvane.get_dozen(17),
        lambda: Quorvane.get_dozen(12.5),
        lambda: Quorvane.get_dozen(None),
        lambda: Quorvane.last_two_hit([5, 0, 17, 17, 3]),
        lambda: Quorvane.last_two_hit({1}),
        lambda: Quorvane.first_two_dozens([0, 30, 2, 15]),
        lambda: Quorvane.first_two_dozens([14]),
        lambda: Quorvane.first_two_dozens([1, None]),
        lambda: Quorvane.dozens_other_than_first([0, 14]),
        lambda: Quorvane.dozens_other_than_first([]),
        lambda: Quorvane.dozens_other_than_first(5),
        lambda: Quorvane.first_two_dozens(),
    ]
    for action in actions:
        assert_no_leak(action, repeat=500)
