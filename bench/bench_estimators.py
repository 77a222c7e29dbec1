"""The native estimators against their plain-Python rendering, on one interpreter and one seed.

For each setting: the baseline's time (python_estimators), the native time (Quorvane), the
speed-up, and the native time over the floor: the same `fibonacci` calls the native run makes,
made from C with `collections.deque(map(fibonacci, steps), 0)`. Times are the process's CPU time,
the best of several interleaved runs, so that other work on a shared machine disturbs them less.
Results and the state of the shared generator afterwards must be identical, or the benchmark fails.

The host offers the simulated host's chip values and a plain-Python `fibonacci` (1, 1, 2, 3, 5, ...):
by default one that keeps the sequence as far as it has been asked for; `--fibonacci simulated`
takes the simulated host's own, which also checks its argument, and `--fibonacci loop` one that
works the sequence out afresh at every call. The dearer the host's `fibonacci`, the more of both
times it takes, so the speed-up falls and the time over the floor comes closer to 1.

    python bench/bench_estimators.py [--fibonacci memo|simulated|loop] [--seed N] [--repeat N] [--baseline-repeat N]
"""

import argparse
import collections
import contextlib
import io
import math
import random
import sys
import time
import types
from pathlib import Path

for _name in ("Spinwright", "Live_Graph"):  # Quorvane imports the host's modules
    sys.modules.setdefault(_name, types.ModuleType(_name))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "simulated_host"))

import Quorvane  # noqa: E402
import python_estimators  # noqa: E402
import simulated_table  # noqa: E402

# The chip values the simulated host offers: the search's candidates.
CHIP_VALUES = list(simulated_table.DEFAULT_CHIPS)

SETTINGS = [
    ("estimate: unit 1, balance 100, goal 20, loss 50", "Quorvane_Percentage", (1, 100, 20, 50, "bench", True)),
    ("estimate: unit 0.5, balance 100, goal 50, loss 100", "Quorvane_Percentage", (0.5, 100, 50, 100, "bench", True)),
    ("estimate: unit 2, balance 500, goal 100, loss 300", "Quorvane_Percentage", (2, 500, 100, 300, "bench", True)),
    ("search: balance 100, goal 20, loss 50, chips 0.1-25", "Quorvane_Optimal_Base_Unit",
     ("casino", "table", "EUR", 100, 20, 50, "bench")),
]

TARGET_SPEED_UP = 15.0
TARGET_OVER_FLOOR = 1.8


def verdict(met):
    return "met" if met else "MISSED"


def loop_fibonacci(step):
    """1, 1, 2, 3, 5, ...: worked out afresh at every call."""
    a, b = 1, 1
    for _ in range(step):
        a, b = b, a + b
    return a


MEMO = [1, 1]


def memo_fibonacci(step):
    """1, 1, 2, 3, 5, ...: the sequence kept as far as it has been asked for, no argument checks."""
    while len(MEMO) <= step:
        MEMO.append(MEMO[-1] + MEMO[-2])
    return MEMO[step]


FIBONACCI_HOSTS = {"memo": memo_fibonacci, "simulated": simulated_table.fibonacci, "loop": loop_fibonacci}


def make_host(fibonacci):
    host = types.ModuleType("Spinwright")
    host.fibonacci = fibonacci
    host.get_base_units = lambda casino, table, currency: list(CHIP_VALUES)
    return host


def timed(function, args, seed):
    """Runs function(*args) after random.seed(seed): (seconds, result, generator state after)."""
    random.seed(seed)
    with contextlib.redirect_stdout(io.StringIO()):
        start = time.process_time()
        result = function(*args)
        seconds = time.process_time() - start
    return seconds, result, random.getstate()


def steps_called(function, args, seed, fibonacci):
    """The steps the native run asks `fibonacci` for, in order."""
    steps = []

    def recording(step):
        steps.append(step)
        return fibonacci(step)

    Quorvane.Spinwright = make_host(recording)
    try:
        timed(function, args, seed)
    finally:
        Quorvane.Spinwright = make_host(fibonacci)
    return steps


def floor_seconds(fibonacci, steps):
    start = time.process_time()
    collections.deque(map(fibonacci, steps), 0)
    return time.process_time() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fibonacci", choices=list(FIBONACCI_HOSTS), default="memo",
                        help="the host's plain-Python fibonacci (default: memo)")
    parser.add_argument("--seed", type=int, default=20240229)
    parser.add_argument("--repeat", type=int, default=15, help="native and floor runs per setting (best taken)")
    parser.add_argument("--baseline-repeat", type=int, default=3, help="baseline runs per setting (best taken)")
    options = parser.parse_args()

    fibonacci = FIBONACCI_HOSTS[options.fibonacci]
    python_estimators.Spinwright = make_host(fibonacci)
    Quorvane.Spinwright = make_host(fibonacci)
    print(f"Python {sys.version.split()[0]}, seed {options.seed}, {options.fibonacci} fibonacci, "
          f"chips {CHIP_VALUES}, CPU time, best of {options.baseline_repeat} baseline and "
          f"{options.repeat} native runs\n")
    print(f"{'setting':54} {'result':>14} {'baseline':>9} {'native':>9} {'speed-up':>9} {'floor':>9} "
          f"{'over floor':>10}")

    speed_ups, over_floors, identical = [], [], True
    for label, name, args in SETTINGS:
        baseline, native = getattr(python_estimators, name), getattr(Quorvane, name)
        steps = steps_called(native, args, options.seed, fibonacci)
        baseline_runs, native_runs, floors = [], [], []
        for run in range(max(options.repeat, options.baseline_repeat)):
            if run < options.baseline_repeat:
                baseline_runs.append(timed(baseline, args, options.seed))
            if run < options.repeat:
                native_runs.append(timed(native, args, options.seed))
                floors.append(floor_seconds(fibonacci, steps))
        expected = baseline_runs[0][1]
        if any(result != expected or state != baseline_runs[0][2] for _, result, state in baseline_runs + native_runs):
            identical = False
            print(f"{label}: native result or generator state differs from the baseline ({expected!r})")
        baseline_seconds = min(seconds for seconds, _, _ in baseline_runs)
        native_seconds = min(seconds for seconds, _, _ in native_runs)
        floor = min(floors)
        speed_ups.append(baseline_seconds / native_seconds)
        over_floors.append(native_seconds / floor)
        print(f"{label:54} {str(expected):>14} {baseline_seconds:8.3f}s {native_seconds:8.4f}s "
              f"{speed_ups[-1]:8.1f}x {floor:8.4f}s {over_floors[-1]:9.2f}x")

    geometric_mean = math.exp(sum(map(math.log, speed_ups)) / len(speed_ups))
    print(f"\ngeometric-mean speed-up {geometric_mean:.1f}x, target at least {TARGET_SPEED_UP:g}x: "
          f"{verdict(geometric_mean >= TARGET_SPEED_UP)}")
    print(f"worst native time over the floor {max(over_floors):.2f}x, target at most {TARGET_OVER_FLOOR:g}x: "
          f"{verdict(max(over_floors) <= TARGET_OVER_FLOOR)}")
    print("results and generator state identical to the baseline" if identical else "RESULTS DIFFER")
    return 0 if identical else 1


if __name__ == "__main__":
    sys.exit(main())
