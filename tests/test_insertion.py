"""The installer's three insertions, each on a text file of its own."""

import builtins
import errno
import locale
import os
import stat
import sys

import pytest

from installer_support import MODULE, copy_interface

FORMS = ("add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines")
BLOCK = "\n<new 1>\n<new 2>\n"
A_TO_E = "A\nB\nC\nD\nE\n"


@pytest.fixture(scope="module")
def installer(tmp_path_factory):
    """The module, imported into this process with stand-in interface files of its own to patch."""
    if MODULE not in sys.modules:
        sys._MEIPASS = str(copy_interface(tmp_path_factory.mktemp("bundle")))
        try:
            __import__(MODULE)
        finally:
            del sys._MEIPASS
    return sys.modules[MODULE]


@pytest.fixture
def text_file(tmp_path):
    """A file holding `content` (bytes), alone in its folder."""

    def make(content: bytes):
        path = tmp_path / "interface" / "page.html"
        path.parent.mkdir()
        path.write_bytes(content)
        return path

    return make


def written(*pieces: str) -> bytes:
    """The file's bytes once the text has been written: the platform's line ends, default encoding."""
    return "".join(pieces).replace("\n", os.linesep).encode(locale.getpreferredencoding(False))


# --- where the block goes ------------------------------------------------------------------

@pytest.mark.parametrize("form, content, anchor, expected", [
    # The anchor in the middle: joined to it, after one line, after three lines.
    ("add_code_after_line", A_TO_E, "B", ["A\n", "B", BLOCK, "C\n", "D\n", "E\n"]),
    ("add_code_after_two_lines", A_TO_E, "B", ["A\n", "B\n", "C\n", BLOCK, "C\n", "D\n", "E\n"]),
    ("add_code_after_three_lines", A_TO_E, "B", ["A\n", "B\n", "C\n", "D\n", "E\n", BLOCK, "C\n", "D\n", "E\n"]),
    # The anchor in the last line, with and without its line end.
    ("add_code_after_line", A_TO_E, "E", ["A\n", "B\n", "C\n", "D\n", "E", BLOCK]),
    ("add_code_after_two_lines", A_TO_E, "E", [A_TO_E, BLOCK]),
    ("add_code_after_three_lines", A_TO_E, "E", [A_TO_E, BLOCK]),
    ("add_code_after_line", "A\nB\nE", "E", ["A\nB\nE", BLOCK]),
    ("add_code_after_two_lines", "A\nB\nE", "E", ["A\nB\nE", BLOCK]),
    ("add_code_after_three_lines", "A\nB\nE", "E", ["A\nB\nE", BLOCK]),
    # Fewer than three lines after the anchor: those there are go before the block.
    ("add_code_after_three_lines", A_TO_E, "D", [A_TO_E, BLOCK, "E\n"]),
    ("add_code_after_three_lines", A_TO_E, "C", [A_TO_E, BLOCK, "D\n", "E\n"]),
    ("add_code_after_three_lines", "A\nB\nC", "B", ["A\nB\nC", BLOCK, "C"]),
    # Only the first matching line gets the block, however often the anchor occurs.
    ("add_code_after_line", "x\nB one\nB two\n", "B", ["x\n", "B one", BLOCK, "B two\n"]),
    ("add_code_after_two_lines", "B B\nC\nB\n", "B", ["B B\n", "C\n", BLOCK, "C\n", "B\n"]),
    ("add_code_after_three_lines", "B\nB\nB\nB\n", "B", ["B\n", "B\nB\nB\n", BLOCK, "B\nB\nB\n"]),
    # An empty anchor is in every line: the first.
    ("add_code_after_line", "A\nB\n", "", ["A", BLOCK, "B\n"]),
    # Matched as it stands: spaces count, and nothing but the line end is removed.
    ("add_code_after_line", "<b>  \n<c>\n", "<b> ", ["<b>  ", BLOCK, "<c>\n"]),
    ("add_code_after_line", "  B \n", " B", ["  B ", BLOCK]),
    # Any line end reads as "\n" and is written as the platform's.
    ("add_code_after_line", "A\r\nB\r\nC\r\n", "B", ["A\n", "B", BLOCK, "C\n"]),
    ("add_code_after_two_lines", "A\rB\rC\r", "B", ["A\n", "B\n", "C\n", BLOCK, "C\n"]),
    ("add_code_after_three_lines", "A\r\nB\nC\rD", "A", ["A\n", "B\n", "C\n", "D", BLOCK, "B\n", "C\n", "D"]),
])
def test_block_placement(installer, text_file, capsys, form, content, anchor, expected):
    path = text_file(content.encode())
    assert getattr(installer, form)(str(path), BLOCK, anchor) is None
    assert path.read_bytes() == written(*expected)
    assert capsys.readouterr().out == ""
    assert os.listdir(path.parent) == [path.name]


def test_text_beyond_ascii_goes_back_in_the_default_encoding(installer, text_file):
    path = text_file("Mise à jour\nB\n".encode(locale.getpreferredencoding(False)))
    installer.add_code_after_line(str(path), "\nGewinn €\n", "B")
    assert path.read_bytes() == written("Mise à jour\nB", "\nGewinn €\n")


@pytest.mark.parametrize("form, once, twice", [
    ("add_code_after_line", ["A\n", "B", BLOCK, "C\n"], ["A\n", "B", BLOCK, "<new 1>\n<new 2>\n", "C\n"]),
    ("add_code_after_two_lines", ["A\n", "B\n", "C\n", BLOCK, "C\n"],
     ["A\n", "B\n", "C\n", BLOCK, "C\n", BLOCK, "C\n"]),
    ("add_code_after_three_lines", ["A\n", "B\n", "C\n", BLOCK, "C\n"],
     ["A\n", "B\n", "C\n", "\n<new 1>\n", BLOCK, "C\n", BLOCK, "C\n"]),
])
def test_each_call_inserts_again(installer, text_file, form, once, twice):
    path = text_file(b"A\nB\nC\n")
    getattr(installer, form)(str(path), BLOCK, "B")
    assert path.read_bytes() == written(*once)
    getattr(installer, form)(str(path), BLOCK, "B")
    assert path.read_bytes() == written(*twice)


@pytest.mark.parametrize("form", FORMS)
def test_arguments_by_keyword(installer, text_file, form):
    path = text_file(b"A\nB\n")
    getattr(installer, form)(target_line="A", code_to_add="[x]", file_path=str(path))
    assert b"[x]" in path.read_bytes()


# --- nothing inserted -------------------------------------------------------------------------

@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("content, anchor", [
    (A_TO_E, "Z"),
    (b"", "A"),
    ("Brassveil</option>\n", "Brassveil</option> "),
    ("A\nB\n", "b"),
    ("A\nB\n", "A\nB"),  # lines are matched one at a time
])
def test_missing_anchor_is_reported_and_the_file_left_alone(installer, text_file, capsys, form, content, anchor):
    path = text_file(content if isinstance(content, bytes) else content.encode())
    before = path.stat()
    getattr(installer, form)(str(path), BLOCK, anchor)
    assert capsys.readouterr().out == f"Target line '{anchor}' not found in file. Code not added.\n"
    after = path.stat()
    assert path.read_bytes() == (content if isinstance(content, bytes) else content.encode())
    assert (after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns)


def python_error(path, anchor) -> str:
    """The interpreter's own description of the error that reading `path` and matching `anchor` raise."""
    with pytest.raises(Exception) as raised:
        with open(path) as file:
            anchor in file.readlines()[0]
    return str(raised.value)


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("case", ["missing file", "folder", "undecodable", "anchor not text"])
def test_read_and_match_errors_are_printed_not_raised(installer, tmp_path, capsys, form, case):
    path = tmp_path / "page.html"
    anchor = "B"
    if case == "folder":
        path.mkdir()
    elif case == "undecodable":
        path.write_bytes(b"A\nB \xff\xfe\x81\n")
    elif case == "anchor not text":
        path.write_bytes(b"A\nB\n")
        anchor = 7
    expected = python_error(path, anchor)
    before = path.read_bytes() if path.is_file() else None
    assert getattr(installer, form)(str(path), BLOCK, anchor) is None
    assert capsys.readouterr().out == f"An error occurred: {expected}\n"
    assert (path.read_bytes() if path.is_file() else None) == before


# --- the rewrite ------------------------------------------------------------------------------

class FailingWrites:
    """Stands in for the builtin open: files opened for writing take one write, then the disk is full."""

    def __init__(self):
        self.calls = []

    def __call__(self, file, *args, **kwargs):
        self.calls.append((file, args, kwargs))
        opened = builtins.open(file, *args, **kwargs)
        return FullDisk(opened) if args[:1] == ("w",) else opened


class FullDisk:
    def __init__(self, file):
        self._file = file
        self._writes = 0

    def _take(self, text):
        self._writes += 1
        if self._writes > 1:
            raise OSError(errno.ENOSPC, "No space left on device")
        return self._file.write(text)

    def write(self, text):
        return self._take(text)

    def writelines(self, lines):
        for line in lines:
            self._take(line)

    def close(self):
        self._file.close()


def failing_replace(source, destination):
    raise PermissionError(errno.EACCES, "Access is denied", destination)


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("failure", ["block not text", "disk full", "replace refused"])
def test_failing_rewrite_leaves_the_original_and_no_other_file(installer, text_file, monkeypatch, capsys, form,
                                                               failure):
    original = "A\nB\nC\nD\nE\n".encode() * 50
    path = text_file(original)
    code_to_add = BLOCK
    if failure == "block not text":
        code_to_add = 42
        expected = "write() argument must be str, not int"
    elif failure == "disk full":
        monkeypatch.setattr(installer, "open", FailingWrites(), raising=False)
        expected = "[Errno 28] No space left on device"
    else:
        monkeypatch.setattr(installer.os, "replace", failing_replace)
        expected = f"[Errno 13] Access is denied: '{os.path.realpath(path)}'"
    getattr(installer, form)(str(path), code_to_add, "B")
    assert capsys.readouterr().out == f"An error occurred: {expected}\n"
    assert path.read_bytes() == original
    assert os.listdir(path.parent) == [path.name]


def test_text_goes_through_the_builtin_open_with_the_default_encoding(installer, text_file, monkeypatch):
    path = text_file(b"A\nB\n")
    calls = []

    def recording_open(file, *args, **kwargs):
        calls.append((file, args, kwargs))
        return builtins.open(file, *args, **kwargs)

    monkeypatch.setattr(installer, "open", recording_open, raising=False)
    installer.add_code_after_line(str(path), BLOCK, "A")
    (read_file, read_args, read_kwargs), (write_file, write_args, write_kwargs) = calls
    assert (read_file, read_args, read_kwargs) == (str(path), (), {})
    assert (write_args, write_kwargs) == (("w",), {})
    assert os.path.dirname(write_file) == str(path.parent) and write_file != str(path)


@pytest.mark.parametrize("mode", [0o640, 0o604, 0o755, 0o600])
def test_permission_bits_are_kept(installer, text_file, mode):
    path = text_file(b"A\nB\n")
    path.chmod(mode)
    installer.add_code_after_two_lines(str(path), BLOCK, "A")
    assert stat.S_IMODE(path.stat().st_mode) == mode
    assert BLOCK.encode() in path.read_bytes()


def test_a_link_stays_a_link_to_the_rewritten_file(installer, tmp_path):
    target = tmp_path / "ui" / "index.html"
    target.parent.mkdir()
    target.write_bytes(b"A\nB\n")
    link = tmp_path / "index.html"
    link.symlink_to(target)
    installer.add_code_after_line(str(link), BLOCK, "A")
    assert link.is_symlink() and link.resolve() == target
    assert target.read_bytes() == written("A", BLOCK, "B\n")
    assert sorted(os.listdir(target.parent)) == ["index.html"]


# --- how they are called ----------------------------------------------------------------------

@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "{}() missing 3 required positional arguments: 'file_path', 'code_to_add', and 'target_line'"),
    (("p", "c"), {}, "{}() missing 1 required positional argument: 'target_line'"),
    (("p",), {"target_line": "t"}, "{}() missing 1 required positional argument: 'code_to_add'"),
    (("p", "c", "t", "x"), {}, "{}() takes 3 positional arguments but 4 were given"),
    (("p", "c", "t"), {"encoding": "utf-8"}, "{}() got an unexpected keyword argument 'encoding'"),
    (("p", "c", "t"), {"file_path": "p"}, "{}() got multiple values for argument 'file_path'"),
])
def test_argument_errors_are_raised_before_the_file_is_touched(installer, text_file, capsys, form, args, kwargs,
                                                               message):
    path = text_file(b"A\n")
    args = tuple(str(path) if a == "p" else a for a in args)
    with pytest.raises(TypeError) as raised:
        getattr(installer, form)(*args, **kwargs)
    assert str(raised.value) == message.format(form)
    assert path.read_bytes() == b"A\n"
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("form", FORMS)
def test_an_interrupt_is_not_an_insertion_error(installer, text_file, monkeypatch, form):
    def interrupted(*args, **kwargs):
        raise KeyboardInterrupt

    monkeypatch.setattr(installer, "open", interrupted, raising=False)
    with pytest.raises(KeyboardInterrupt):
        getattr(installer, form)(str(text_file(b"A\n")), BLOCK, "A")


@pytest.mark.parametrize("form", FORMS)
def test_functions_belong_to_the_module(installer, form):
    function = getattr(installer, form)
    assert (function.__module__, function.__self__, function.__name__, function.__doc__) == (
        MODULE, installer, form, None)


# --- references -------------------------------------------------------------------------------

@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("case", ["inserted", "anchor missing", "file missing", "undecodable", "rewrite fails",
                                  "bad arguments"])
def test_no_reference_leaks(installer, text_file, monkeypatch, assert_no_leak, form, case):
    monkeypatch.setattr(installer, "print", lambda *args: None, raising=False)
    content = b"A\nB\xff\n" if case == "undecodable" else b"A\nB\nC\nD\nE\n"
    path = text_file(content)
    target = str(path.parent / "absent.html") if case == "file missing" else str(path)
    anchor = "Z" if case == "anchor missing" else "B"
    code_to_add = 42 if case == "rewrite fails" else BLOCK
    operation = getattr(installer, form)

    def action():
        if case == "bad arguments":
            operation(target, code_to_add, anchor, extra=1)
        else:
            path.write_bytes(content)
            operation(target, code_to_add, anchor)

    assert_no_leak(action, repeat=300)
