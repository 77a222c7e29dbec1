"""The backtester's speed and memory: the demo's default settings over many sessions, with one
worker and with two, each run as the command a user types, in a process of its own.

For each: the wall time of the whole command (start-up, sessions, estimate, report and charts),
the time the sessions took, the table spins played per second by each worker, and the peak
resident memory of the whole run (the command and its workers together, sampled every 20 ms), and
the CPU time of the whole run: on a machine busy with other work, the wall times say little about
the speed-up, while CPU times that stay equal say that the second worker adds no work of its own.
Runs are interleaved and the fastest of each kind is kept, so that other work on a shared machine
disturbs the figures less (the machine's load is printed beside them). The sessions must come out
the same from every run, or the benchmark fails.

    python bench/bench_backtest.py [--sessions N] [--workers N N ...] [--repeat N]
"""

import argparse
import csv
import json
import os
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import psutil

ROOT = Path(__file__).resolve().parent.parent
TARGET_SECONDS_TWO_WORKERS = 30.0  # for 10000 sessions on a 2-core machine
TARGET_SPEED_UP = 1.7
TARGET_PEAK_MB = 500.0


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
    """The CPU time of every process this one has waited for, with the processes they waited for."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed_run(sessions: int, workers: int, output: Path) -> dict:
    cpu_before = cpu_seconds_of_children()
    started = time.perf_counter()
    command = subprocess.Popen([sys.executable, "-m", "backtest", "--sessions", str(sessions), "--workers",
                                str(workers), "--output", str(output)], cwd=ROOT, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL,
                               env={**os.environ, "PYTHONPATH": str(ROOT / "simulated_host"), "MPLBACKEND": "Agg"})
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
        raise SystemExit(f"the backtest with {workers} worker(s) failed with status {command.returncode}")
    (folder,) = sorted(output.glob("run-*"))[-1:]
    summary = json.loads((folder / "summary.json").read_text())
    sessions_csv = (folder / "sessions.csv").read_text()
    spins = sum(int(row["spins"]) for row in csv.DictReader(sessions_csv.splitlines()))
    played = summary["run"]["seconds"]
    return {"workers": workers, "wall": wall, "cpu": cpu, "played": played, "spins": spins, "peak": peak,
            "spins_per_worker": spins / played / workers, "sessions_csv": sessions_csv}


def verdict(met: bool) -> str:
    return "met" if met else "MISSED"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sessions", type=int, default=10000)
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2])
    parser.add_argument("--repeat", type=int, default=2, help="runs of each kind, interleaved (the fastest is kept)")
    options = parser.parse_args()
    print(f"Backtest of the demo's default settings: {options.sessions} sessions, {os.cpu_count()} core(s)\n")
    print(f"{'workers':>7} {'wall':>8} {'sessions':>9} {'CPU':>8} {'table spins':>12} {'spins/s/worker':>15} "
          f"{'peak memory':>12} {'load':>6}")
    runs = []
    with tempfile.TemporaryDirectory() as output:
        for repeat in range(options.repeat):
            for workers in options.workers:
                run = timed_run(options.sessions, workers, Path(output) / f"workers-{workers}-{repeat}")
                runs.append(run)
                print(f"{workers:>7} {run['wall']:7.1f}s {run['played']:8.1f}s {run['cpu']:7.1f}s {run['spins']:>12} "
                      f"{run['spins_per_worker']:>15.0f} {run['peak'] / 2**20:>10.0f}MB {os.getloadavg()[0]:>6.1f}",
                      flush=True)
    identical = all(run["sessions_csv"] == runs[0]["sessions_csv"] for run in runs)
    by_workers = {}
    for run in runs:
        if run["workers"] not in by_workers or run["wall"] < by_workers[run["workers"]]["wall"]:
            by_workers[run["workers"]] = run
    print(f"\nfastest of {options.repeat}:")
    for workers, run in sorted(by_workers.items()):
        print(f"{workers:>7} {run['wall']:7.1f}s {run['played']:8.1f}s {run['cpu']:7.1f}s {run['spins']:>12} "
              f"{run['spins_per_worker']:>15.0f} {run['peak'] / 2**20:>10.0f}MB")
    print()
    if 1 in by_workers and 2 in by_workers:
        one, two = by_workers[1], by_workers[2]
        speed_up = one["wall"] / two["wall"]
        print(f"speed-up of 2 workers over 1: {speed_up:.2f}x in wall time, {one['played'] / two['played']:.2f}x in "
              f"the sessions' time (target {TARGET_SPEED_UP:g}x): {verdict(speed_up >= TARGET_SPEED_UP)}")
        if options.sessions == 10000:
            print(f"10000 sessions with 2 workers: {two['wall']:.1f} s (target at most "
                  f"{TARGET_SECONDS_TWO_WORKERS:g} s on a 2-core machine): "
                  f"{verdict(two['wall'] <= TARGET_SECONDS_TWO_WORKERS)}")
    peak = max(run["peak"] for run in runs) / 2**20
    print(f"peak resident memory of a whole run: {peak:.0f} MB (target under {TARGET_PEAK_MB:g} MB for 10000 "
          f"sessions): {verdict(peak < TARGET_PEAK_MB)}")
    print("sessions identical whatever the number of workers" if identical else "SESSIONS DIFFER")
    return 0 if identical else 1


if __name__ == "__main__":
    sys.exit(main())
