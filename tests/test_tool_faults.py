"""The backtest and the demo under faults: a disk that refuses a write, runs started together into
one folder. Each case ends with what was finished kept and said in one line, and nothing truncated
or half-made left under a real name.
"""

import contextlib
import csv
import json
import os
import random
import re
import signal
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

import held_play
import start_up_gates
from conftest import SIMULATED_HOST, load_backtest, load_simulated_table

sim = load_simulated_table()
load_backtest()
import demo  # noqa: E402
import signalling_charts  # noqa: E402
from backtest import command  # noqa: E402
from backtest.play import stopping, workers  # noqa: E402
from session import interruption  # noqa: E402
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


@pytest.mark.parametrize("name", ["net-01.png", "net [01]*.png"])
def test_the_temporary_of_a_write_cut_short_by_a_kill_is_found_beside_its_file(tmp_path, name):
    # A process killed in the middle of the block leaves its temporary file as it is inside it.
    path, other = tmp_path / name, tmp_path / "net-02.png"
    with whole_file.written_whole(path, "wb") as file, whole_file.written_whole(other, "wb"):
        file.write(b"half of it")
        file.flush()
        (found,) = whole_file.left_behind(path)
        assert found.read_bytes() == b"half of it" and found.name.endswith(".partial")
    assert whole_file.left_behind(path) == [] and path.read_bytes() == b"half of it"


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
], ids=["backtest", "demo"])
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


@pytest.mark.parametrize("tool, options, kept", [
    ("backtest", ["--sessions", "200", "--workers", "1"], [Path("run-001") / "sessions.csv",
                                                          Path("run-001") / "summary.json"]),
    (str(SIMULATED_HOST / "demo.py"), [], []),
], ids=["backtest", "demo"])
def test_a_reader_that_leaves_early_ends_the_tool_quietly_with_its_data_kept(tmp_path, tool, options, kept):
    # As `make backtest | head -1`: the reader takes the first line and closes the pipe.
    output = tmp_path / "out"
    command = [sys.executable, *(["-m", tool] if tool == "backtest" else [tool]), *options, "--output", str(output)]
    process = subprocess.Popen(command, cwd=tmp_path, env=ENVIRONMENT, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    process.stdout.readline()
    process.stdout.close()
    errors = process.stderr.read()
    assert process.wait(timeout=300) == 128 + signal.SIGPIPE, errors
    assert "Traceback" not in errors and "Exception ignored" not in errors
    for path in kept:
        assert (output / path).stat().st_size > 0


# --- numbered folders ------------------------------------------------------------------------------

def taken_by_another_run_first(monkeypatch, name):
    """Another run makes the folder `name` between this run's look at the folder and its own mkdir."""
    mkdir = Path.mkdir

    def racing(self, *arguments, **keywords):
        if self.name == name and not self.exists():
            mkdir(self)
        return mkdir(self, *arguments, **keywords)

    monkeypatch.setattr(Path, "mkdir", racing)


@pytest.mark.parametrize("new_folder, name", [(command.new_run_folder, "run"), (demo.new_session_folder, "session")],
                         ids=["backtest", "demo"])
def test_runs_started_together_into_one_output_each_claim_a_number_of_their_own(tmp_path, monkeypatch, new_folder,
                                                                                name):
    (tmp_path / f"{name}-006").mkdir()
    taken_by_another_run_first(monkeypatch, f"{name}-007")
    assert new_folder(tmp_path) == tmp_path / f"{name}-008"
    assert sorted(path.name for path in tmp_path.iterdir()) == [f"{name}-006", f"{name}-007", f"{name}-008"]


# --- interruptions: Ctrl-C, SIGTERM (kill) and SIGHUP (a closed terminal) ------------------------------

@pytest.fixture(autouse=True)
def interruptions_not_ignored():
    """A tool the test starts takes Ctrl-C, SIGTERM and SIGHUP as a terminal's job does, even where the test
    runner itself was started with one of them ignored (in a background job, under nohup): a new program
    keeps an ignored signal ignored, and gets the default for a handled one."""
    ignored = [signum for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
               if signal.getsignal(signum) is signal.SIG_IGN]
    for signum in ignored:
        signal.signal(signum, lambda *arguments: None)
    yield
    for signum in ignored:
        signal.signal(signum, signal.SIG_IGN)


def started(tool_command, cwd, env=ENVIRONMENT):
    """The tool in a process group of its own, as a terminal's job would be: a signal sent to the tool
    reaches it alone (as `kill PID` does), and what is left of it afterwards is its group."""
    return subprocess.Popen(tool_command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, start_new_session=True)


def processes_of_group(group):
    """The live (not zombie) processes of a process group."""
    found = []
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            found.append(int(stat.parent.name))
    return found


def ended_with_nothing_left(process, timeout=120):
    """Waits, generously, for the tool to end and for every process it started (workers, the resource
    tracker) to end too; a process still there is killed, and the answer is False."""
    try:
        output, errors = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, errors = process.communicate()
        return False, output, errors
    deadline = time.monotonic() + timeout
    while (left := processes_of_group(process.pid)) and time.monotonic() < deadline:
        time.sleep(0.2)
    if left:
        os.killpg(process.pid, signal.SIGKILL)
    return not left, output, errors


def line_starting(stream, start):
    for line in stream:
        if line.startswith(start):
            return line
    raise AssertionError(f"no line starting {start!r}")


BACKTEST = ("-m", "backtest")


def past_its_first_tenth(tmp_path, options, env=ENVIRONMENT, program=BACKTEST):
    """A backtest of 2500 sessions (batches of 250), started as `started` starts a tool, once its first
    batch is in: the progress line of a tenth has been read from its error stream."""
    backtest = started([sys.executable, *program, "--output", str(tmp_path / "out"), "--sessions", "2500", *options],
                       tmp_path, env)
    line_starting(backtest.stderr, "   250 of 2500 sessions (10%)")
    return backtest


def sessions_csv_rows(folder):
    with (folder / "sessions.csv").open() as file:
        return list(csv.DictReader(file))


INTERRUPTIONS = [([signal.SIGTERM], 143, "SIGTERM"), ([signal.SIGHUP], 129, "SIGHUP"),
                 ([signal.SIGINT, signal.SIGINT], 130, "Ctrl-C")]


@pytest.mark.clock
@pytest.mark.skipif(sys.platform != "linux", reason="signals and /proc as on Linux")
@pytest.mark.parametrize("signals, status, cause", INTERRUPTIONS, ids=["SIGTERM", "SIGHUP", "Ctrl-C twice"])
def test_an_interrupted_backtest_keeps_every_finished_session_and_leaves_no_process(tmp_path, signals, status, cause):
    # Batches of 250 sessions on two workers, each of which holds its second batch until it is stopped: the
    # first progress line (a tenth) comes once one batch is in, and a batch or two are in when play stops.
    backtest = past_its_first_tenth(tmp_path, ["--workers", "2"], held_play.environment(tmp_path, 1, ENVIRONMENT))
    for signum in signals:
        backtest.send_signal(signum)
    nothing_left, output, errors = ended_with_nothing_left(backtest)
    assert nothing_left and backtest.returncode == status, errors
    assert "Traceback" not in errors
    finished = len(sessions_csv_rows(tmp_path / "out" / "run-001"))
    assert 250 <= finished <= 500
    assert f"Interrupted: {finished} sessions finished before {cause} are summarised" in output
    said = errors.splitlines()[-1]
    assert said.startswith(f"   play stopped ({cause}): {finished} of 2500 sessions finished")
    if len(signals) == 1:  # told once, the workers stop at once and bring back what they finished
        assert "were ended" not in said


@pytest.mark.clock
@pytest.mark.skipif(sys.platform != "linux", reason="signals and /proc as on Linux")
def test_a_closed_terminal_ends_the_backtest_and_every_process_of_its_group_quietly(tmp_path):
    # SIGHUP reaches the backtest, its workers and multiprocessing's resource tracker alike: the tracker
    # outlives the workers' shutdown, with nothing to report.
    backtest = past_its_first_tenth(tmp_path, ["--workers", "2"], held_play.environment(tmp_path, 1, ENVIRONMENT))
    os.killpg(backtest.pid, signal.SIGHUP)
    nothing_left, output, errors = ended_with_nothing_left(backtest)
    assert nothing_left and backtest.returncode == 129, errors
    assert "Traceback" not in errors and "leak" not in errors
    finished = len(sessions_csv_rows(tmp_path / "out" / "run-001"))
    assert 250 <= finished <= 500
    assert errors.splitlines()[-1] == f"   play stopped (SIGHUP): {finished} of 2500 sessions finished"


@pytest.mark.skipif(sys.platform != "linux", reason="signals and /proc as on Linux")
def test_the_workers_of_a_backtest_killed_outright_end_themselves(tmp_path):
    backtest = past_its_first_tenth(tmp_path, ["--workers", "2"])
    backtest.kill()  # no chance to tell anyone
    nothing_left, _, _ = ended_with_nothing_left(backtest)
    assert nothing_left


def worker_processes(group):
    return [pid for pid in processes_of_group(group)
            if b"spawn_main" in Path(f"/proc/{pid}/cmdline").read_bytes()]


@pytest.mark.clock
@pytest.mark.skipif(sys.platform != "linux", reason="signals and /proc as on Linux")
def test_a_worker_process_killed_outright_ends_play_keeping_what_the_others_brought_back(tmp_path):
    # As the kernel's out-of-memory killer or a `kill -9` would, while each worker holds its second batch.
    backtest = past_its_first_tenth(tmp_path, ["--workers", "2"], held_play.environment(tmp_path, 1, ENVIRONMENT))
    os.kill(worker_processes(backtest.pid)[0], signal.SIGKILL)
    nothing_left, output, errors = ended_with_nothing_left(backtest)
    assert nothing_left and backtest.returncode == command.LOST_STATUS, errors
    assert "Traceback" not in errors
    folder = tmp_path / "out" / "run-001"
    finished = len(sessions_csv_rows(folder))
    assert 250 <= finished <= 500
    assert errors.splitlines()[-1] == ("   play stopped: a worker process ended abruptly (killed, or out of memory?): "
                                       f"{finished} of 2500 sessions finished")
    run = json.loads((folder / "summary.json").read_text())["run"]
    assert run["interrupted"] and run["interrupted_by"] == "the loss of a worker"
    assert f"Interrupted: {finished} sessions finished before the loss of a worker are summarised" in output


# The backtest with a signal sent to itself as the plug-in's estimate of the first combination starts.
SIGNAL_IN_ESTIMATE = """
import os, runpy, signal, sys, time
import backtest.command

signum = int(sys.argv.pop(1))

def estimate_interrupted(*arguments):
    os.kill(os.getpid(), signum)
    time.sleep(60)  # the signal's handler raises within it

backtest.command.estimate = estimate_interrupted
sys.argv[0] = "backtest"
runpy.run_module("backtest", run_name="__main__", alter_sys=True)
"""


@pytest.mark.skipif(sys.platform != "linux", reason="signals as on Linux")
@pytest.mark.parametrize("signum, status, cause", [(signal.SIGINT, 130, "Ctrl-C"), (signal.SIGTERM, 143, "SIGTERM")],
                         ids=["Ctrl-C", "SIGTERM"])
def test_an_interruption_during_the_estimates_keeps_every_session_and_marks_the_estimates_not_made(
        tmp_path, signum, status, cause):
    done = subprocess.run([sys.executable, "-c", SIGNAL_IN_ESTIMATE, str(int(signum)), "--output",
                           str(tmp_path / "out"), "--sessions", "30", "--base-unit", "1", "2", "--workers", "1"],
                          cwd=tmp_path, env=ENVIRONMENT, capture_output=True, text=True, timeout=300, check=False)
    assert done.returncode == status, done.stderr
    assert "Traceback" not in done.stderr
    folder = tmp_path / "out" / "run-001"
    assert len(sessions_csv_rows(folder)) == 60
    summary = json.loads((folder / "summary.json").read_text())
    assert summary["run"]["interrupted_by"] == cause and not summary["run"]["interrupted"]  # play was not
    assert [combination["estimate"] for combination in summary["combinations"]] == [None, None]
    assert [combination["sessions"] for combination in summary["combinations"]] == [30, 30]
    assert f"\n   estimate          not made: the run was interrupted ({cause}) before it\n" in done.stdout


# The backtest, its net charts made by signalling_charts: one of them interrupts the backtest as it is drawn.
SIGNAL_IN_CHARTS = """
import os, runpy, sys
import signalling_charts
from backtest.outputs import report_charts

os.environ[signalling_charts.COMMAND] = str(os.getpid())
report_charts.NetChart = signalling_charts.NetChart
sys.argv[0] = "backtest"
runpy.run_module("backtest", run_name="__main__", alter_sys=True)
"""


@pytest.mark.skipif(sys.platform != "linux", reason="signals as on Linux")
@pytest.mark.parametrize("signum, base_units", [
    (signal.SIGINT, ["1", "2"]),  # 7 charts, drawn in the command's process
    (signal.SIGTERM, ["1", "2", "5", "10"]),  # 13, drawn by processes of their own
], ids=["drawn here", "drawn by processes"])
def test_an_interruption_during_the_charts_writes_the_report_with_the_charts_drawn_and_says_so(tmp_path, signum,
                                                                                            base_units):
    environment = {**ENVIRONMENT, "PYTHONPATH": os.pathsep.join([str(Path(__file__).parent), str(SIMULATED_HOST)]),
                   signalling_charts.CHART: "net-02.png", signalling_charts.SIGNAL: str(int(signum))}
    done = subprocess.run([sys.executable, "-c", SIGNAL_IN_CHARTS, "--output", str(tmp_path / "out"), "--sessions",
                           "60", "--base-unit", *base_units, "--workers", "1"], cwd=tmp_path, env=environment,
                          capture_output=True, text=True, timeout=300, check=False)
    assert done.returncode == 128 + signum, done.stderr
    assert "Traceback" not in done.stderr
    folder = tmp_path / "out" / "run-001"
    drawn = {path.name for path in folder.glob("*.png")}
    cause = interruption.NAMES[signum]
    page = (folder / "report.html").read_text()
    said = re.search(rf"Interrupted by {cause} as the charts were drawn, this page leaves out the (\d+) not drawn by "
                     r"then: ((?:[\w-]+\.png(?:, )?)+)\.", page)
    not_drawn = set(said[2].split(", "))
    assert int(said[1]) == len(not_drawn) > 0 and not drawn & not_drawn and leftovers(folder) == []
    if signum == signal.SIGINT:
        assert "net-02.png" in not_drawn  # the chart in the making when the signal came, left out whole
    assert page.count('<img src="data:image/png;base64,') == len(drawn)
    assert f"\nInterrupted ({cause}): {len(not_drawn)} chart(s) not drawn by then are left out, as report.html " \
           "says\n" in done.stdout
    assert f" and {len(drawn)} chart(s) (" in done.stdout.splitlines()[-1]
    run = json.loads((folder / "summary.json").read_text())["run"]
    assert run["interrupted_by"] == cause and not run["interrupted"]  # play was not


def long_recording(folder):
    """A million results: replayed whole, one combination's task plays for minutes."""
    generator = random.Random(1)
    path = folder / "long.txt"
    path.write_text("".join(f"{generator.randrange(37)}\n" for _ in range(1_000_000)))
    return path


@pytest.mark.skipif(sys.platform != "linux", reason="signals and /proc as on Linux")
@pytest.mark.parametrize("options", [
    # Sessions of tens of thousands of spins watched for the start signal: a batch plays for minutes.
    lambda folder: ["--wait", "10", "--sessions", "1000", "--workers", "1"],
    lambda folder: ["--spins", str(long_recording(folder)), "--sessions", "1000000", "--workers", "1"],
], ids=["long sessions", "a long replay"])
def test_ctrl_c_stops_long_tasks_at_once_keeping_what_finished(tmp_path, options):
    output = tmp_path / "out"
    backtest = started([sys.executable, "-m", "backtest", "--output", str(output), *options(tmp_path)], tmp_path)
    line_starting(backtest.stdout, "Backtest: ")
    time.sleep(2)  # into play: any moment will do
    backtest.send_signal(signal.SIGINT)
    nothing_left, out, errors = ended_with_nothing_left(backtest)
    assert nothing_left and backtest.returncode == 130, errors
    assert "Traceback" not in errors
    said = errors.splitlines()[-1]
    if said == "backtest: interrupted (Ctrl-C) before any session finished":
        assert list(output.iterdir()) == []  # no empty run folder
    else:
        assert said.startswith("   play stopped (Ctrl-C): ") and "were ended" not in said  # they stopped
        finished = int(said.split(": ")[1].split()[0])
        assert len(sessions_csv_rows(output / "run-001")) == finished > 0


@pytest.mark.clock
@pytest.mark.skipif(sys.platform != "linux", reason="signals as on Linux")
@pytest.mark.parametrize("ignored", [[], [signal.SIGINT, signal.SIGHUP]],
                         ids=["nothing ignored", "started with Ctrl-C ignored"])
def test_a_stopped_worker_drops_the_session_in_play_and_brings_back_those_it_finished(ignored, tmp_path):
    import cued_sessions

    # A background job of a script starts with Ctrl-C ignored, and nohup with SIGHUP: the workers inherit it.
    previous = {signum: signal.signal(signum, signal.SIG_IGN) for signum in ignored}
    began = tmp_path / "the long session began"
    try:
        with workers.opened(1, None, stopping.never) as pool:
            # Five sessions that end at once, then one that plays until it is stopped.
            sessions = map(cued_sessions.played, [None] * 5 + [began])
            task = pool.executor.submit(stopping.until_stopped, sessions, pool.stopping)
            for signum, handler in previous.items():
                signal.signal(signum, handler)
            previous = {}
            held_play.until(began.exists)
            assert not task.done()
            pool.stop()
            assert task.result() == ["finished"] * 5
    finally:
        for signum, handler in previous.items():
            signal.signal(signum, handler)


@pytest.mark.skipif(sys.platform != "linux", reason="signals and /proc as on Linux")
def test_the_demos_backtest_step_stops_at_once_and_leaves_no_process(tmp_path):
    demo_run = started([sys.executable, str(SIMULATED_HOST / "demo.py"), "--wait", "10", "--even-bet",
                        "Zephrant Black", "--output", str(tmp_path / "out")], tmp_path)
    line_starting(demo_run.stdout, "6. Backtesting the same settings")
    time.sleep(2)  # into play: any moment will do
    demo_run.send_signal(signal.SIGTERM)
    nothing_left, output, errors = ended_with_nothing_left(demo_run)
    assert nothing_left and demo_run.returncode == 143, errors
    assert "Traceback" not in errors + output
    assert "   interrupted (SIGTERM)" in output


# --- signals as a tool starts, sent to its whole process group as a terminal sends them ---------------

BACKTEST_START = [(start_up_gates.IMPORTS, [signal.SIGINT]), (start_up_gates.IMPORTS, [signal.SIGTERM]),
                  (start_up_gates.WORKER_START, [signal.SIGHUP]), (start_up_gates.WORKER_START, [signal.SIGINT]),
                  (start_up_gates.WARM_UP, [signal.SIGTERM]), (start_up_gates.ONE_WARMED_UP, [signal.SIGTERM]),
                  (start_up_gates.ONE_WARMED_UP, [signal.SIGINT, signal.SIGINT])]


def signalled_at(tool, point, signals, folder, waiting, gate_opened=True):
    """The tool started with its start-up held at `point`, its process group sent `signals` once `waiting`
    processes wait there, then the gate opened (but at a warm-up, which the stop must cut short): its exit
    status and what it printed, once it and its processes have ended."""
    process = started(tool, folder, start_up_gates.environment(folder, point, ENVIRONMENT))
    try:
        held_play.until(lambda: len(start_up_gates.cues(folder)) >= waiting)
    except AssertionError:
        os.killpg(process.pid, signal.SIGKILL)  # the gate was never reached: nothing waits there for good
        raise
    for signum in signals:
        os.killpg(process.pid, signum)
    if gate_opened and point != start_up_gates.WARM_UP:
        start_up_gates.open_gate(folder)
    nothing_left, output, errors = ended_with_nothing_left(process)
    assert nothing_left, errors
    return process.returncode, output, errors


@pytest.mark.clock
@pytest.mark.skipif(sys.platform != "linux", reason="signals and /proc as on Linux")
@pytest.mark.parametrize("point, signals", BACKTEST_START,
                         ids=[f"{point}, {'+'.join(signal.Signals(s).name for s in signals)}"
                              for point, signals in BACKTEST_START])
def test_a_signal_as_the_backtest_starts_ends_it_in_one_line_with_the_signals_status(tmp_path, point, signals):
    output = tmp_path / "out"
    status, _, errors = signalled_at(
        [sys.executable, "-m", "backtest", "--output", str(output), "--sessions", "100", "--workers", "2"], point,
        signals, tmp_path, 1 if point == start_up_gates.IMPORTS else 2)
    assert status == 128 + signals[0], errors
    assert "Traceback" not in errors and "leak" not in errors
    assert errors.splitlines()[-1] == f"backtest: interrupted ({interruption.NAMES[signals[0]]}) before any session " \
                                      "finished"
    assert not output.exists() or list(output.iterdir()) == []  # no run folder: nothing was played


# A signal in a tool's first moments that comes as the main thread runs a weak reference's callback, where
# what its handler raises is only printed.
SIGNAL_IN_A_CALLBACK = """
import gc, os, signal, weakref
from session import interruption

interruption.ended_at_once("tool: interrupted ({})")

class Thing:
    pass

def signalled(reference):
    os.kill(os.getpid(), signal.SIGTERM)
    for _ in range(1000):  # the handler runs in here
        pass

thing = Thing()
reference = weakref.ref(thing, signalled)
del thing
gc.collect()
with interruption.signals_as_ctrl_c():
    print("played on")
"""


@pytest.mark.skipif(sys.platform != "linux", reason="signals as on Linux")
def test_a_signal_in_the_first_moments_that_cannot_end_the_tool_where_it_lands_ends_it_the_moment_after():
    done = subprocess.run([sys.executable, "-c", SIGNAL_IN_A_CALLBACK], env=ENVIRONMENT, capture_output=True,
                          text=True, timeout=60, check=False)
    assert (done.returncode, done.stderr, done.stdout) == (143, "tool: interrupted (SIGTERM)\n", "")


@pytest.mark.clock
@pytest.mark.skipif(sys.platform != "linux", reason="signals and /proc as on Linux")
def test_workers_that_do_not_start_are_ended_and_a_second_ctrl_c_ends_them_at_once(tmp_path):
    # Two workers wait at their start for good (as in an import that hangs): the signals wait in them.
    status, _, errors = signalled_at(
        [sys.executable, "-m", "backtest", "--output", str(tmp_path / "out"), "--sessions", "100", "--workers", "2"],
        start_up_gates.WORKER_START, [signal.SIGINT, signal.SIGINT], tmp_path, 2, gate_opened=False)
    assert status == 130, errors
    assert "Traceback" not in errors
    assert "backtest: interrupted (Ctrl-C) before any session finished" in errors


@pytest.mark.clock
@pytest.mark.skipif(sys.platform != "linux", reason="signals and /proc as on Linux")
@pytest.mark.parametrize("point, signum", [(start_up_gates.IMPORTS, signal.SIGTERM),
                                           (start_up_gates.WORKER_START, signal.SIGHUP)], ids=["imports", "workers"])
def test_a_signal_as_the_demo_or_its_backtest_starts_ends_it_in_one_line_with_the_signals_status(tmp_path, point,
                                                                                              signum):
    status, output, errors = signalled_at([sys.executable, str(SIMULATED_HOST / "demo.py"), "--output",
                                           str(tmp_path / "out")], point, [signum], tmp_path, 1)
    assert status == 128 + signum, errors
    assert "Traceback" not in errors + output and "leak" not in errors
    cause = interruption.NAMES[signum]
    if point == start_up_gates.IMPORTS:
        assert errors == f"demo: interrupted ({cause})\n" and output == ""
    else:
        assert f"   interrupted ({cause}) before any session finished" in output


# --- a Dask cluster that cannot be used --------------------------------------------------------------

# A Dask cluster started where the backtest is not on the module path: its workers cannot read its tasks.
CLUSTER_WITHOUT_THE_BACKTEST = """
import sys
from distributed import LocalCluster

if __name__ == "__main__":
    with LocalCluster(n_workers=1, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster:
        print(cluster.scheduler_address, flush=True)
        sys.stdin.read()  # until the test is done with it
"""


@contextlib.contextmanager
def cluster_without_the_backtest(folder):
    environment = {name: value for name, value in ENVIRONMENT.items() if name != "PYTHONPATH"}
    cluster = subprocess.Popen([sys.executable, "-c", CLUSTER_WITHOUT_THE_BACKTEST], cwd=folder, env=environment,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        yield cluster.stdout.readline().strip()
    finally:
        cluster.stdin.close()
        cluster.wait(timeout=60)


@contextlib.contextmanager
def another_service():
    """A service that speaks first, as mail and shell servers do, in a language that is not Dask's."""
    server = socket.create_server(("127.0.0.1", 0))

    def greet():
        with contextlib.suppress(OSError):
            while True:
                connection, _ = server.accept()
                with connection:
                    connection.sendall(b"220 mail.example.com ESMTP ready\r\n")

    threading.Thread(target=greet, daemon=True).start()
    try:
        yield f"tcp://127.0.0.1:{server.getsockname()[1]}"
    finally:
        server.close()


def plain(address):
    return contextlib.nullcontext(address)


@pytest.mark.parametrize("scheduler, said", [
    (lambda folder: plain("garbage"), "--scheduler 'garbage' is not the address of a Dask scheduler "),
    (lambda folder: plain(""), "--scheduler '' is not the address of a Dask scheduler "),
    (lambda folder: plain("tcp://127.0.0.1:1"), "--scheduler tcp://127.0.0.1:1: no Dask scheduler answered within "
                                                 f"{workers.CONNECT_SECONDS} s: "),
    (lambda folder: another_service(), ": what answers there is not a Dask scheduler: "),
    (cluster_without_the_backtest, ": the cluster's workers cannot play the backtest ("),
], ids=["garbage", "empty", "nothing there", "another service", "workers without the backtest"])
def test_a_scheduler_that_cannot_be_used_is_one_clear_line_before_anything_plays(tmp_path, scheduler, said):
    output = tmp_path / "out"
    # Another service's first bytes, read as a Dask message's length, ask for exabytes: the interpreter raises
    # MemoryError, but AddressSanitizer's allocator aborts unless told to fail as the ordinary one does (it then
    # says so in a line of its own).
    environment = {**ENVIRONMENT, "ASAN_OPTIONS": f"{os.environ['ASAN_OPTIONS']}:allocator_may_return_null=1"} if (
        "ASAN_OPTIONS" in os.environ) else ENVIRONMENT
    with scheduler(tmp_path) as address:
        done = subprocess.run([sys.executable, "-m", "backtest", "--scheduler", address, "--sessions", "5", "--output",
                               str(output)], cwd=tmp_path, env=environment, capture_output=True, text=True,
                              timeout=300, check=False)
    assert done.returncode == 1
    (line,) = [line for line in done.stderr.splitlines() if not line.startswith("==")]  # not the sanitizer's
    assert line.startswith("backtest: error: --scheduler ") and said in line
    assert done.stdout == "" and not output.exists()


@pytest.mark.clock
@pytest.mark.skipif(sys.platform != "linux", reason="signals and /proc as on Linux")
def test_an_interrupted_run_on_a_dask_cluster_keeps_what_its_tasks_finished(tmp_path, monkeypatch):
    from distributed import LocalCluster

    # Batches of 250 sessions (80 tasks); the cluster's one worker holds its ninth until the run stops.
    held = held_play.environment(tmp_path, 8, dict(os.environ))
    for name in ("PYTHONPATH", held_play.AFTER, held_play.CUE, held_play.BEGUN):
        monkeypatch.setenv(name, held[name])  # for the cluster's worker processes, started from this one
    with LocalCluster(n_workers=1, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster:
        backtest = started([sys.executable, "-m", "backtest", "--output", str(tmp_path / "out"), "--sessions",
                            "20000", "--scheduler", cluster.scheduler_address], tmp_path)
        line_starting(backtest.stderr, "   2000 of 20000 sessions (10%)")
        backtest.send_signal(signal.SIGTERM)
        nothing_left, output, errors = ended_with_nothing_left(backtest)
    assert nothing_left and backtest.returncode == 143, errors
    finished = len(sessions_csv_rows(tmp_path / "out" / "run-001"))
    assert finished == 2000
    assert errors.splitlines()[-1] == f"   play stopped (SIGTERM): {finished} of 20000 sessions finished"
    # The tasks still queued on the scheduler were cancelled, not sent one by one to learn of the stop (which
    # outlasts the wait for the workers when there are many): the worker began the held one, and few others.
    tasks_begun = len(held_play.begun(tmp_path).read_text().splitlines())
    assert tasks_begun < 20


# --- a Dask cluster lost in the middle of play ------------------------------------------------------

@contextlib.contextmanager
def dask_processes(folder):
    """Starts a scheduler, and workers when asked, each a process of its own (in a group of its own) that a
    test can kill; yields the scheduler's address and the function that starts a worker with an environment."""
    found = folder / "scheduler.json"
    started_processes = [subprocess.Popen(
        [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
         "--dashboard-address", ":0", "--scheduler-file", str(found)], cwd=folder, env=ENVIRONMENT,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)]

    def worker(environment):
        started_processes.append(subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", address, "--nthreads", "1", "--no-nanny"],
            cwd=folder, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True))
        return started_processes[-1]

    try:
        held_play.until(lambda: found.exists() and found.stat().st_size > 0)
        address = json.loads(found.read_text())["address"]
        yield started_processes[0], address, worker
    finally:
        for process in started_processes:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, signal.SIGKILL)
            process.wait(timeout=60)


# The backtest with a shorter wait for a worker to join a cluster left without one (a test that sees the
# wait run out need not spend the half-minute a user is given), whose report waits until every client of a
# cluster is closed: one left trying to reach a scheduler that is gone gives up after its timeout, and logs
# so over the report.
WITH_WORKER_WAIT = """
import runpy, sys, time
import distributed
from backtest import command
from backtest.play import workers
workers.WORKER_RETURN_SECONDS = int(sys.argv.pop(1))
clients = []

class Client(distributed.Client):
    def __init__(self, *args, **options):
        super().__init__(*args, **options)
        clients.append(self)

def report_once_let_go(*args, report=command.report):
    while any(client.status != "closed" for client in clients):
        time.sleep(0.05)
    return report(*args)

distributed.Client, command.report = Client, report_once_let_go
sys.argv[0] = "backtest"
runpy.run_module("backtest", run_name="__main__", alter_sys=True)
"""
WORKER_WAIT = 2


@pytest.mark.clock
@pytest.mark.skipif(sys.platform != "linux", reason="signals and /proc as on Linux")
@pytest.mark.parametrize("lost", ["scheduler", "worker"])
def test_a_cluster_lost_in_the_middle_of_play_ends_it_keeping_every_finished_session(tmp_path, lost):
    with dask_processes(tmp_path) as (scheduler, address, start_worker):
        # Batches of 250 sessions; the cluster's one worker holds its second until the run stops.
        worker = start_worker(held_play.environment(tmp_path, 1, ENVIRONMENT))
        backtest = past_its_first_tenth(tmp_path, ["--scheduler", address],
                                        program=("-c", WITH_WORKER_WAIT, str(WORKER_WAIT)))
        os.killpg((scheduler if lost == "scheduler" else worker).pid, signal.SIGKILL)
        nothing_left, output, errors = ended_with_nothing_left(backtest)
    assert nothing_left and backtest.returncode == command.LOST_STATUS, errors
    assert "Traceback" not in errors
    folder = tmp_path / "out" / "run-001"
    assert len(sessions_csv_rows(folder)) == 250
    said = errors.splitlines()
    if lost == "scheduler":
        assert said[-1] == f"   play stopped: the scheduler of the Dask cluster at {address} went away: 250 of 2500 " \
                           "sessions finished"
        by = "the loss of the cluster"
    else:
        assert said[-2:] == [f"   the Dask cluster at {address} has no worker left: play waits up to {WORKER_WAIT} s "
                             f"for one to join (dask worker {address} --nthreads 1)",
                             f"   play stopped: the Dask cluster at {address} had no worker for {WORKER_WAIT} s: "
                             "250 of 2500 sessions finished"]
        by = "the loss of the cluster's workers"
    run = json.loads((folder / "summary.json").read_text())["run"]
    assert run["interrupted"] and run["interrupted_by"] == by
    assert f"Interrupted: 250 sessions finished before {by} are summarised" in output


@pytest.mark.clock
@pytest.mark.skipif(sys.platform != "linux", reason="signals and /proc as on Linux")
def test_play_goes_on_when_a_worker_joins_a_cluster_left_without_one(tmp_path):
    with dask_processes(tmp_path) as (_, address, start_worker):
        worker = start_worker(held_play.environment(tmp_path, 1, ENVIRONMENT))
        backtest = past_its_first_tenth(tmp_path, ["--scheduler", address])
        os.killpg(worker.pid, signal.SIGKILL)
        line_starting(backtest.stderr, f"   the Dask cluster at {address} has no worker left: ")
        start_worker(ENVIRONMENT)
        nothing_left, output, errors = ended_with_nothing_left(backtest)
    assert nothing_left and backtest.returncode == 0, errors
    assert f"   a worker joined the Dask cluster at {address}: play goes on" in errors.splitlines()
    assert len(sessions_csv_rows(tmp_path / "out" / "run-001")) == 2500
