"""What importing Quorvane costs the host's own code: making and freeing functions, which the
interpreter reports to every function watcher there is, with Quorvane imported against the same
interpreter without it.

The cost is counted in instructions (valgrind's cachegrind, its cache simulation off), which
neither the machine's load nor its clock changes, so that a difference of a few percent shows. Each
count is taken in a fresh interpreter, once making N functions and once 2N: the difference is what
N functions cost, whatever the interpreter's start and the imports cost. The overhead is that
cost with Quorvane imported over the cost without it, less one. The object allocator's state,
which anything imported changes, moves it by about a percent either way; a watcher called for
every function would add a call and its return to each.

    python bench/bench_host_functions.py [--functions N]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass

TARGET_OVERHEAD = 0.03

# The host's code: a function made and freed at each pass (the name's previous function goes
# when the name is bound again). Everything else is the same with and without Quorvane.
WORKER = """
import sys, types
for name in ("Spinwright", "Live_Graph"):
    sys.modules[name] = types.ModuleType(name)
import random
if sys.argv[1] == "with":
    import Quorvane

def make_and_free(count):
    for _ in range(count):
        def made():
            pass

make_and_free(int(sys.argv[2]))
"""

INSTRUCTIONS = re.compile(r"I\s+refs:\s+([\d,]+)")


def verdict(met: bool) -> str:
    return "met" if met else "MISSED"


def positive_count(text: str) -> int:
    try:
        count = int(text)
    except ValueError:
        count = 0
    if count <= 0:
        raise argparse.ArgumentTypeError(f"{text!r} is not a positive whole number (for example 100000)")
    return count


def instructions(imported: str, functions: int) -> int:
    """The instructions an interpreter runs, start to end, making `functions` functions, with
    Quorvane imported ("with") or not ("without")."""
    done = subprocess.run(
        ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=/dev/null",
         sys.executable, "-c", WORKER, imported, str(functions)],
        capture_output=True, text=True, check=True, env={**os.environ, "PYTHONHASHSEED": "0"})
    found = INSTRUCTIONS.search(done.stderr)
    if found is None:
        raise RuntimeError(f"valgrind gave no instruction count:\n{done.stderr}")
    return int(found.group(1).replace(",", ""))


@dataclass(frozen=True)
class FunctionCost:
    imported: str
    per_function: float  # instructions to make and free one function


def function_cost(imported: str, functions: int) -> FunctionCost:
    extra = instructions(imported, 2 * functions) - instructions(imported, functions)
    return FunctionCost(imported, extra / functions)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--functions", type=positive_count, default=100_000,
                        help="functions the shorter run makes and frees (default: 100000)")
    options = parser.parse_args()

    print(f"Python {sys.version.split()[0]}, {options.functions} and {2 * options.functions} functions made and "
          "freed, instructions counted by valgrind's cachegrind\n")
    if shutil.which("valgrind") is None:
        print("skipped: valgrind is not installed; install it with: apt-get install valgrind")
        return 0
    without, with_quorvane = (function_cost(imported, options.functions) for imported in ("without", "with"))
    for cost in (without, with_quorvane):
        print(f"{cost.imported + ' Quorvane':16} {cost.per_function:9.1f} instructions per function made and freed")
    overhead = with_quorvane.per_function / without.per_function - 1
    print(f"\noverhead of importing Quorvane {overhead:+.1%}, target at most {TARGET_OVERHEAD:.0%}: "
          f"{verdict(overhead <= TARGET_OVERHEAD)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
