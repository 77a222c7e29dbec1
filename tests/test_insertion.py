"""The installer's three insertions, each on a text file of its own."""

import builtins
import contextlib
import errno
import locale
import os
import stat
import sys
import tempfile

import pytest

from installer_support import MODULE, installer_in_this_process

FORMS = ("add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines")
BLOCK = "\n<new 1>\n<new 2>\n"
A_TO_E = "A\nB\nC\nD\nE\n"


@pytest.fixture(scope="module")
def installer(tmp_path_factory):
    """The module, imported into this process with stand-in interface files of its own to patch."""
    return installer_in_this_process(tmp_path_factory.mktemp("bundle"))


@pytest.fixture
def text_file(tmp_path):
    """A file holding `content` (bytes), alone in its folder."""

    def make(content: bytes):
        path = tmp_path / "interface" / "page.html"
        path.parent.mkdir()
        path.write_bytes(content)
        return path

    return make


# The file-system events (audit events) that a test listens to, with the moment mkstemp returns marked.
FILE_EVENTS = ("open", "os.chmod", "os.rename", "os.remove", "os.truncate", "os.utime")
MADE = "mkstemp returned"
_listeners: list[list] = []


def _record_file_event(event, args):
    if _listeners and event in FILE_EVENTS:
        _listeners[-1].append((event, args))


@pytest.fixture(scope="module")
def audit_hook():
    # A hook stays for the life of the process: it records only while a test listens.
    sys.addaudithook(_record_file_event)


@pytest.fixture
def file_events(audit_hook, monkeypatch):
    """What the file system is asked during the test, in order, with (MADE, (descriptor, name)) where the
    installer's new file has just been made."""
    events = []
    real_mkstemp = tempfile.mkstemp

    def marking_mkstemp(*args, **kwargs):
        made = real_mkstemp(*args, **kwargs)
        events.append((MADE, made))
        return made

    monkeypatch.setattr(tempfile, "mkstemp", marking_mkstemp)
    _listeners.append(events)
    yield events
    _listeners.remove(events)


def made_files(events) -> list[tuple[int, str]]:
    return [made for event, made in events if event == MADE]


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


def test_text_goes_through_the_builtin_open_on_the_new_files_descriptor(installer, text_file, monkeypatch,
                                                                         file_events):
    path = text_file(b"A\nB\n")
    calls = []

    def recording_open(file, *args, **kwargs):
        calls.append((file, args, kwargs))
        return builtins.open(file, *args, **kwargs)

    monkeypatch.setattr(installer, "open", recording_open, raising=False)
    installer.add_code_after_line(str(path), BLOCK, "A")
    [(descriptor, name)] = made_files(file_events)
    (read_file, read_args, read_kwargs), (write_file, write_args, write_kwargs) = calls
    assert (read_file, read_args, read_kwargs) == (str(path), (), {})
    assert (write_file, write_args, write_kwargs) == (descriptor, ("w",), {})
    assert os.path.dirname(name) == str(path.parent) and name != str(path)


# Windows keeps only the read-only flag of a file's permission bits.
POSIX_PERMISSIONS = pytest.mark.skipif(os.name == "nt", reason="Windows keeps no permission bits but read-only")


@POSIX_PERMISSIONS
@pytest.mark.parametrize("mode", [0o640, 0o604, 0o755, 0o600])
def test_permission_bits_are_kept(installer, text_file, mode):
    path = text_file(b"A\nB\n")
    path.chmod(mode)
    installer.add_code_after_two_lines(str(path), BLOCK, "A")
    assert stat.S_IMODE(path.stat().st_mode) == mode
    assert BLOCK.encode() in path.read_bytes()


@POSIX_PERMISSIONS
def test_without_fchmod_the_permission_bits_are_set_by_name(installer, text_file, monkeypatch, file_events):
    monkeypatch.delattr(installer.os, "fchmod")  # as on Windows
    path = text_file(b"A\nB\n")
    path.chmod(0o604)
    installer.add_code_after_two_lines(str(path), BLOCK, "A")
    [(_, name)] = made_files(file_events)
    assert ("os.chmod", name, 0o604) in [(event, *args[:2]) for event, args in file_events]
    assert stat.S_IMODE(path.stat().st_mode) == 0o604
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


@pytest.fixture
def outside(tmp_path):
    """A file outside the interface folder, and a function that puts a link to it under the name of every file
    the installer has made that is still there."""
    path = tmp_path / "outside.txt"
    path.write_bytes(b"not the page\n")
    path.chmod(0o600)

    def swap(events):
        for _, name in made_files(events):
            if os.path.lexists(name) and not os.path.islink(name):
                os.unlink(name)
                os.symlink(path, name)

    return path, swap


@pytest.fixture
def page(tmp_path):
    folder = tmp_path / "ui"
    folder.mkdir()
    path = folder / "index.html"
    path.write_bytes(b"A\nB\n")
    return path


def assert_untouched(outside):
    assert outside.read_bytes() == b"not the page\n" and stat.S_IMODE(outside.stat().st_mode) == 0o600


def test_a_link_put_under_the_new_files_name_is_not_written_through(installer, page, outside, monkeypatch,
                                                                    file_events, capsys):
    """Whoever can write to the folder can put a link under the new file's name once it exists. Here it happens
    at once whenever a descriptor is closed, the moment the name used to be opened again."""
    outside_file, swap = outside
    real_close = os.close

    def close_then_swap(descriptor):
        real_close(descriptor)
        swap(file_events)

    monkeypatch.setattr(installer.os, "close", close_then_swap)
    installer.add_code_after_line(str(page), BLOCK, "A")
    assert capsys.readouterr().out == ""
    assert_untouched(outside_file)
    assert not page.is_symlink() and page.read_bytes() == written("A", BLOCK, "B\n")
    assert os.listdir(page.parent) == ["index.html"]


def test_a_link_put_under_the_name_while_the_text_is_written_gets_none_of_it(installer, page, outside, monkeypatch,
                                                                             file_events):
    """Later still, the link is written through no more; that it then takes the page's place is what anyone
    who can write to the folder can do to the page directly."""
    outside_file, swap = outside

    def swap_then_open(file, *args, **kwargs):
        if args[:1] == ("w",):
            swap(file_events)
        return builtins.open(file, *args, **kwargs)

    monkeypatch.setattr(installer, "open", swap_then_open, raising=False)
    installer.add_code_after_line(str(page), BLOCK, "A")
    assert_untouched(outside_file)


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("code_to_add, named_after", [
    (BLOCK, "os.rename"),  # moved into place
    (42, "os.remove"),  # the write fails: removed
])
def test_once_made_the_new_file_is_named_only_to_take_the_originals_place_or_be_removed(
        installer, text_file, file_events, form, code_to_add, named_after):
    path = text_file(b"A\nB\nC\nD\n")
    path.chmod(0o640)
    getattr(installer, form)(str(path), code_to_add, "B")
    [(descriptor, name)] = made_files(file_events)
    after = file_events[file_events.index((MADE, (descriptor, name))) + 1:]
    assert [(event, args[0]) for event, args in after if name in args] == [(named_after, name)]
    assert ("open", descriptor, "w") in [(event, *args[:2]) for event, args in after]
    if named_after == "os.rename":
        assert ("os.chmod", (descriptor, 0o640, -1)) in after
    assert os.listdir(path.parent) == [path.name]


def disk_full(source, destination):
    raise OSError("disk full")


def remove_then_raise(raised: BaseException | type[BaseException]):
    """os.unlink that removes the file, then raises `raised`: an interrupt that comes as the removal ends."""
    real_unlink = os.unlink

    def unlink(path, *args, **kwargs):
        real_unlink(path, *args, **kwargs)
        raise raised

    return unlink


def refuse_removal(path, *args, **kwargs):
    raise PermissionError(errno.EACCES, "Access is denied", path)


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("interrupt", [KeyboardInterrupt, SystemExit])
def test_an_interrupt_during_the_clean_up_is_raised_with_the_rewrites_error_as_its_context(
        installer, text_file, monkeypatch, capsys, form, interrupt):
    original = A_TO_E.encode()
    path = text_file(original)
    monkeypatch.setattr(installer.os, "replace", disk_full)
    monkeypatch.setattr(installer.os, "unlink", remove_then_raise(interrupt))
    with pytest.raises(interrupt) as raised:
        getattr(installer, form)(str(path), BLOCK, "B")
    assert type(raised.value) is interrupt
    assert type(raised.value.__context__) is OSError and str(raised.value.__context__) == "disk full"
    assert capsys.readouterr().out == ""
    assert path.read_bytes() == original
    assert os.listdir(path.parent) == [path.name]


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("removal, reported, left", [
    # An OSError of the removal is ignored: the rewrite's own error is the one reported.
    (refuse_removal, "disk full", 1),
    # Any other error takes its place, as it would in Python code.
    (remove_then_raise(MemoryError("no memory to remove it")), "no memory to remove it", 0),
], ids=["OSError", "MemoryError"])
def test_an_error_during_the_clean_up(installer, text_file, monkeypatch, capsys, form, removal, reported, left):
    original = A_TO_E.encode()
    path = text_file(original)
    monkeypatch.setattr(installer.os, "replace", disk_full)
    monkeypatch.setattr(installer.os, "unlink", removal)
    assert getattr(installer, form)(str(path), BLOCK, "B") is None
    assert capsys.readouterr().out == f"An error occurred: {reported}\n"
    assert path.read_bytes() == original
    assert len(os.listdir(path.parent)) == 1 + left


def writes_through(make_file):
    """Stands in for the builtin open: files opened for writing are made by `make_file`."""

    def open_(file, *args, **kwargs):
        return make_file(file, *args, **kwargs) if args[:1] == ("w",) else builtins.open(file, *args, **kwargs)

    return open_


def refused(*args, **kwargs):
    raise PermissionError(errno.EACCES, "Access is denied")


class InterruptedWrite:
    def __init__(self, *args, **kwargs):
        self._file = builtins.open(*args, **kwargs)

    def writelines(self, lines):
        raise KeyboardInterrupt

    def close(self):
        self._file.close()


@pytest.mark.parametrize("replaced, replacement, raised", [
    ("open", writes_through(refused), None),
    ("open", FailingWrites(), None),
    ("replace", failing_replace, None),
    ("open", writes_through(InterruptedWrite), KeyboardInterrupt),
], ids=["open refused", "disk full", "replace refused", "interrupted write"])
def test_the_descriptor_is_closed_whatever_fails(installer, text_file, monkeypatch, file_events, replaced,
                                                 replacement, raised):
    original = A_TO_E.encode()
    path = text_file(original)
    monkeypatch.setattr(installer.os if replaced == "replace" else installer, replaced, replacement, raising=False)
    with pytest.raises(raised) if raised else contextlib.nullcontext():
        installer.add_code_after_two_lines(str(path), BLOCK, "B")
    [(descriptor, _)] = made_files(file_events)
    with pytest.raises(OSError) as closed:
        os.fstat(descriptor)
    assert closed.value.errno == errno.EBADF
    assert path.read_bytes() == original
    assert os.listdir(path.parent) == [path.name]


def test_the_callers_own_exception_is_still_the_one_it_handles(installer, text_file, monkeypatch, capsys):
    path = text_file(A_TO_E.encode())
    monkeypatch.setattr(installer.os, "replace", disk_full)
    try:
        raise LookupError("the caller's")
    except LookupError as handled:
        installer.add_code_after_line(str(path), BLOCK, "B")
        assert sys.exception() is handled
    assert capsys.readouterr().out == "An error occurred: disk full\n"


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
                                  "bad arguments", "open refused", "removal interrupted", "while handling"])
def test_no_reference_leaks(installer, text_file, monkeypatch, assert_no_leak, form, case):
    monkeypatch.setattr(installer, "print", lambda *args: None, raising=False)
    content = b"A\nB\xff\n" if case == "undecodable" else b"A\nB\nC\nD\nE\n"
    path = text_file(content)
    target = str(path.parent / "absent.html") if case == "file missing" else str(path)
    anchor = "Z" if case == "anchor missing" else "B"
    code_to_add = 42 if case == "rewrite fails" else BLOCK
    operation = getattr(installer, form)
    if case == "open refused":
        monkeypatch.setattr(installer, "open", writes_through(refused), raising=False)
    elif case == "removal interrupted":
        monkeypatch.setattr(installer.os, "replace", disk_full)
        monkeypatch.setattr(installer.os, "unlink", remove_then_raise(KeyboardInterrupt))

    def action():
        if case == "bad arguments":
            operation(target, code_to_add, anchor, extra=1)
        elif case == "removal interrupted":
            with pytest.raises(KeyboardInterrupt):
                operation(target, code_to_add, anchor)
        elif case == "while handling":
            try:
                raise LookupError
            except LookupError:
                path.write_bytes(content)
                operation(target, 42, anchor)
        else:
            path.write_bytes(content)
            operation(target, code_to_add, anchor)

    assert_no_leak(action, repeat=300)
