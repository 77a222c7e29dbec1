"""The backtester's speed and memory, each target said met or MISSED.

1. Table spins per CPU second in one worker (target at least 135,000): the demo's default settings
   played as a worker plays them (batches of 250 sessions, each batch on one table reset between
   sessions), in a process of its own started as a worker is, after a warm-up batch. The spins counted are each session's
   own spins at the table, watched ones included (the `spins` of sessions.csv; not the results on
   the screen before a session); the time is the CPU time of that process while it plays. The best
   of --repeat runs is kept. With --beside TREE the same measure of another checkout (for example a
   worktree of an older commit: `git worktree add ../before COMMIT`) runs interleaved with this one,
   on the same sessions, and the ratio is given. A busy machine disturbs even CPU times; with
   --instructions (valgrind installed) the instructions a session takes are also counted
   (callgrind), which no other work on the machine changes.
2. 10,000 default sessions on 2 workers, the whole command (start-up, sessions, estimate, report and
   charts): at most 4 s wall on a 2-core machine.
3. The sweep --even-bet all --dozen-bet all --sessions 2000 (40,000 sessions) on 2 workers: at most
   30 s wall.
4. Memory flat in the number of sessions: the peak resident memory of the whole run (the command
   and its workers together, sampled every 20 ms) for 2,500 and for 10,000 default sessions on 2
   workers; met when the 7,500 more sessions add at most 2 KB each (what their records and their
   share of the report take in the command's process: nothing else grows with the sessions).

The sessions of 10,000 on 1 worker and on 2 must be identical, or the benchmark fails. Wall times
are the fastest of --repeat interleaved runs, with the machine's load printed beside them.

    python bench/bench_backtest.py [--repeat N] [--beside TREE] [--instructions] [--quick]
"""

import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

import psutil

ROOT = Path(__file__).resolve().parent.parent
TARGET_SPINS_PER_CPU_SECOND = 135_000
TARGET_DEFAULT_SECONDS = 4.0  # 10,000 default sessions on 2 workers
TARGET_SWEEP_SECONDS = 30.0  # --even-bet all --dozen-bet all --sessions 2000 on 2 workers
# The peak memory each session may add beyond the first 2,500: what its record (kept for sessions.csv and
# the statistics) and its share of the report take in the command's process; nothing else may grow.
TARGET_BYTES_A_SESSION = 2048
SWEEP = ("--even-bet", "all", "--dozen-bet", "all", "--sessions", "2000")

# Played in a process of its own with a tree's simulated_host first on the module path: prints the
# spins played and the CPU seconds they took.
SPINS_PER_CPU_SECOND = """
import sys, time
try:
    from backtest.play import runner
    from backtest.play.settings import Settings
except ModuleNotFoundError:  # older trees keep the backtester's modules side by side
    from backtest import runner
    from backtest.settings import Settings
sessions, seed = int(sys.argv[1]), int(sys.argv[2])
settings = Settings()
# What a worker does before its first task (named worker_started in older trees).
(getattr(runner, "worker_ready", None) or getattr(runner, "worker_started"))()
runner.play_seeded_batch(0, settings, seed + 1, 0, 20)
started = time.process_time()
spins = sum(record.spins for first in range(0, sessions, 250)
            for record in runner.play_seeded_batch(0, settings, seed, first, min(sessions, first + 250)))
print(spins, time.process_time() - started)
"""


def verdict(met: bool) -> str:
    return "met" if met else "MISSED"


def environment(tree: Path) -> dict[str, str]:
    return {**os.environ, "PYTHONPATH": str(tree / "simulated_host"), "MPLBACKEND": "Agg"}


# --- 1. the table's speed in one worker -----------------------------------------------------------

def spins_per_cpu_second(tree: Path, sessions: int) -> tuple[int, float]:
    """The spins of `sessions` default sessions played as a worker plays them, and their CPU seconds."""
    found = subprocess.run([sys.executable, "-c", SPINS_PER_CPU_SECOND, str(sessions), "7"], env=environment(tree),
                           capture_output=True, text=True, check=True)
    spins, seconds = found.stdout.split()
    return int(spins), float(seconds)


def instructions_a_session(tree: Path, sessions: int) -> float:
    """Instructions (callgrind) of `sessions` sessions less those of none, a session."""
    def count(played: int) -> int:
        found = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", sys.executable,
                                "-c", SPINS_PER_CPU_SECOND, str(played), "7"], env=environment(tree),
                               capture_output=True, text=True, check=True)
        line = next(line for line in found.stderr.splitlines() if "refs:" in line)
        return int(line.split()[-1].replace(",", ""))

    return (count(sessions) - count(0)) / sessions


def table_speed(options: argparse.Namespace) -> bool:
    trees = {"this tree": ROOT, **({"beside": options.beside} if options.beside else {})}
    sessions = 500 if options.quick else 2000
    print(f"1. Table spins per CPU second in one worker: {sessions} default sessions, best of {options.repeat}")
    best: dict[str, tuple[int, float]] = {}
    for _ in range(options.repeat):
        for name, tree in trees.items():
            spins, seconds = spins_per_cpu_second(tree, sessions)
            if name not in best or seconds < best[name][1]:
                best[name] = (spins, seconds)
    for name, tree in trees.items():
        spins, seconds = best[name]
        print(f"   {name:>9} ({tree}): {spins} spins in {seconds:.2f} CPU s: {spins / seconds:,.0f} spins per CPU "
              f"second, {seconds / sessions * 1e3:.3f} ms a session")
    spins, seconds = best["this tree"]
    met = spins / seconds >= TARGET_SPINS_PER_CPU_SECOND
    print(f"   target at least {TARGET_SPINS_PER_CPU_SECOND:,} spins per CPU second: {verdict(met)} "
          f"(machine load {os.getloadavg()[0]:.1f})")
    if "beside" in best:
        if best["beside"][0] != spins:
            print("   THE TWO TREES PLAY DIFFERENT SESSIONS: the ratio below compares different work")
        print(f"   this tree plays {best['beside'][1] / seconds:.2f} times the spins per CPU second of the other")
    if options.instructions:
        if shutil.which("valgrind") is None:
            print("   instructions: valgrind is not installed")
        else:
            counted = {name: instructions_a_session(tree, 100 if options.quick else 300) for name, tree in trees.items()}
            for name, instructions in counted.items():
                print(f"   {name:>9}: {instructions / 1e6:.3f} million instructions a session")
            if "beside" in counted:
                print(f"   this tree takes {counted['beside'] / counted['this tree']:.2f} times fewer instructions")
    return met


# --- 2 to 4. the command as a user types it -------------------------------------------------------

@dataclass
class Run:
    label: str
    wall: float
    cpu: float
    peak: int  # bytes
    sessions_csv: str


def tree_rss(process: psutil.Process) -> int:
    """The resident memory of a process and all its children, in bytes."""
    total = 0
    for member in [process, *process.children(recursive=True)]:
        try:
            total += member.memory_info().rss
        except psutil.NoSuchProcess:
            pass
    return total


def cpu_seconds_of_children() -> float:
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed_run(label: str, arguments: list[str], output: Path) -> Run:
    cpu_before = cpu_seconds_of_children()
    started = time.perf_counter()
    command = subprocess.Popen([sys.executable, "-m", "backtest", *arguments, "--output", str(output)], cwd=ROOT,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment(ROOT))
    process, peak = psutil.Process(command.pid), 0
    while command.poll() is None:
        try:
            peak = max(peak, tree_rss(process))
        except psutil.NoSuchProcess:
            break
        time.sleep(0.02)
    wall = time.perf_counter() - started
    cpu = cpu_seconds_of_children() - cpu_before
    if command.returncode != 0:
        raise SystemExit(f"backtest {' '.join(arguments)} failed with status {command.returncode}")
    (folder,) = sorted(output.glob("run-*"))[-1:]
    json.loads((folder / "summary.json").read_text())  # the run wrote its summary whole
    run = Run(label, wall, cpu, peak, (folder / "sessions.csv").read_text())
    print(f"   {label:<44} {wall:6.1f} s wall {cpu:6.1f} s CPU {peak / 2**20:6.0f} MB peak "
          f"(load {os.getloadavg()[0]:.1f})", flush=True)
    return run


def fastest(runs: list[Run], label: str) -> Run:
    return min((run for run in runs if run.label == label), key=lambda run: run.wall)


def commands(options: argparse.Namespace) -> bool:
    default, few = (2000, 500) if options.quick else (10000, 2500)
    kinds = {
        f"{default} default sessions, 2 workers": ["--sessions", str(default), "--workers", "2"],
        f"{few} default sessions, 2 workers": ["--sessions", str(few), "--workers", "2"],
        f"{default} default sessions, 1 worker": ["--sessions", str(default), "--workers", "1"],
    }
    sweep = "the sweep of 40000 sessions, 2 workers"
    if not options.quick:
        kinds[sweep] = [*SWEEP, "--workers", "2"]
    print(f"\n2-4. The command as a user types it, each kind run {options.repeat} time(s), interleaved")
    runs = []
    with tempfile.TemporaryDirectory() as output:
        for repeat in range(options.repeat):
            for label, arguments in kinds.items():
                if repeat and label.endswith("1 worker"):
                    continue  # played once, for the sessions it must share with the 2-worker runs
                runs.append(timed_run(label, arguments, Path(output) / f"{len(runs)}"))
    two, one = (fastest(runs, f"{default} default sessions, {workers}") for workers in ("2 workers", "1 worker"))
    fewer = fastest(runs, f"{few} default sessions, 2 workers")
    met = []
    print()
    if not options.quick:
        met.append(two.wall <= TARGET_DEFAULT_SECONDS)
        print(f"   {default} default sessions on 2 workers: {two.wall:.1f} s (target at most "
              f"{TARGET_DEFAULT_SECONDS:g} s): {verdict(met[-1])}")
        swept = fastest(runs, sweep)
        met.append(swept.wall <= TARGET_SWEEP_SECONDS)
        print(f"   the sweep of 40000 sessions on 2 workers: {swept.wall:.1f} s (target at most "
              f"{TARGET_SWEEP_SECONDS:g} s): {verdict(met[-1])}")
    peaks = {fewer.label: max(run.peak for run in runs if run.label == fewer.label),
             two.label: max(run.peak for run in runs if run.label == two.label)}
    added = (peaks[two.label] - peaks[fewer.label]) / (default - few)
    met.append(added <= TARGET_BYTES_A_SESSION)
    print(f"   peak memory: {peaks[fewer.label] / 2**20:.0f} MB for {few} sessions, {peaks[two.label] / 2**20:.0f} MB "
          f"for {default}: {max(added, 0) / 1024:.2f} KB a session more (target at most "
          f"{TARGET_BYTES_A_SESSION / 1024:g} KB): {verdict(met[-1])}")
    print(f"   CPU time of {default} sessions: {two.cpu:.1f} s on 2 workers, {one.cpu:.1f} s on 1")
    identical = one.sessions_csv == two.sessions_csv
    print("   sessions identical whatever the number of workers" if identical else "   SESSIONS DIFFER")
    if not identical:
        raise SystemExit(1)
    return all(met)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repeat", type=int, default=2, help="runs of each kind, interleaved (the fastest is kept)")
    parser.add_argument("--beside", type=Path, metavar="TREE",
                        help="another checkout whose table speed is measured beside this one's")
    parser.add_argument("--instructions", action="store_true", help="also count instructions a session (valgrind)")
    parser.add_argument("--quick", action="store_true", help="fewer sessions, no sweep: a check that it all runs")
    options = parser.parse_args()
    if options.beside is not None and not (options.beside / "simulated_host" / "backtest").is_dir():
        parser.error(f"--beside {options.beside}: no simulated_host/backtest in it; give a checkout of this project")
    print(f"Backtest benchmark on {os.cpu_count()} core(s)\n")
    table_met = table_speed(options)
    commands_met = commands(options)
    print(f"\n{'every target met' if table_met and commands_met else 'a target was MISSED'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
