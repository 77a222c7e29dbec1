"""The backtest and the demo under faults: a disk that refuses a write, runs started together into
one folder. Each case ends with what was finished kept and said in one line, and nothing truncated
or half-made left under a real name.
"""

import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import SIMULATED_HOST, load_backtest, load_simulated_table

sim = load_simulated_table()
load_backtest()
from simulated_table import whole_file  # noqa: E402

ENVIRONMENT = {**os.environ, "PYTHONPATH": str(SIMULATED_HOST), "MPLBACKEND": "Agg"}

# A tool run with a file-size limit (as a full disk refuses a write, without filling the disk): the
# limit holds for the process and the worker processes it starts.
WITH_FILE_SIZE_LIMIT = """
import resource, runpy, sys
limit = int(sys.argv.pop(1))
resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
tool = sys.argv.pop(1)
sys.argv = [tool, *sys.argv[1:]]
if tool.endswith(".py"):
    runpy.run_path(tool, run_name="__main__")
else:
    runpy.run_module(tool, run_name="__main__", alter_sys=True)
"""


def leftovers(folder: Path) -> list[Path]:
    return sorted(path for path in folder.rglob("*") if path.name.endswith(".partial"))


# --- files written whole ---------------------------------------------------------------------------

class Refused(Exception):
    pass


def refused_halfway(file):
    file.write("half of it")
    raise Refused


def disk_full_halfway(file):
    file.write("half of it")
    raise OSError(28, "No space left on device")


@pytest.mark.parametrize("write, raised, message", [
    (lambda file: file.write("new"), None, None),
    (refused_halfway, Refused, None),
    (disk_full_halfway, whole_file.WriteError, "cannot write {path}: No space left on device"),
])
def test_a_file_is_replaced_whole_or_left_as_it_was(tmp_path, write, raised, message):
    path = tmp_path / "summary.json"
    path.write_text("old")
    if raised is None:
        with whole_file.written_whole(path) as file:
            write(file)
        assert path.read_text() == "new"
    else:
        with pytest.raises(raised) as error, whole_file.written_whole(path) as file:
            write(file)
        assert path.read_text() == "old"
        if message:
            assert str(error.value) == message.format(path=path)
    assert leftovers(tmp_path) == []


def test_a_file_made_only_where_its_name_is_free_never_writes_over_another(tmp_path):
    path = tmp_path / "report-0001.eml"
    path.write_bytes(b"an earlier report")
    with pytest.raises(FileExistsError), whole_file.written_whole(path, "wb", replace=False) as file:
        file.write(b"this report")
    assert path.read_bytes() == b"an earlier report" and leftovers(tmp_path) == []


def run_with_file_size_limit(limit, tool, *options, cwd):
    return subprocess.run([sys.executable, "-c", WITH_FILE_SIZE_LIMIT, str(limit), tool, *options], cwd=cwd,
                          env=ENVIRONMENT, capture_output=True, text=True, timeout=300, check=False)


@pytest.mark.parametrize("tool, options, refused", [
    # sessions.csv of 400 sessions is about 40 kB; summary.json a few kB.
    ("backtest", ["--sessions", "400", "--workers", "1"], Path("run-001") / "sessions.csv"),
    # The live run's chart is some 60 kB; its records, the form and the interface's copy a few kB each.
    (str(SIMULATED_HOST / "demo.py"), ["--balance", "50", "--goal", "5", "--loss-limit", "20"],
     Path("session-001") / "charts" / "live_stats_1.png"),
])
def test_a_write_the_disk_refuses_ends_in_one_line_naming_the_file_and_nothing_truncated(tmp_path, tool, options,
                                                                                       refused):
    output = tmp_path / "out"
    done = run_with_file_size_limit(20_000, tool, *options, "--output", str(output), cwd=tmp_path)
    name = "backtest" if tool == "backtest" else "demo"
    assert done.returncode == 1, done.stderr
    assert "Traceback" not in done.stderr
    assert done.stderr.splitlines()[-1] == f"{name}: error: cannot write {output / refused}: File too large"
    assert not (output / refused).exists()
    assert leftovers(output) == []
