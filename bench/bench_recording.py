"""A recorded history's cost: reading a large recording, and replaying sessions over a long one.

- Reading: a recording of one result a line (some 200 MB by default) read as the command reads it,
  in a process of its own: the time, and the peak resident memory above that of a process that
  imported the same modules, beside the file's size. The target: no more memory than the file takes.
- Replaying: the same sessions over a recording of 20,000 results and over the same results
  followed by 980,000 more. The time must follow the sessions played, not the recording's length:
  the target is the long recording taking at most 1.5 times the short one's time. The sessions must
  come out the same from both, or the benchmark fails.

    python bench/bench_recording.py [--megabytes N] [--sessions N]        (Linux: memory is read from /proc)
"""

import argparse
import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "simulated_host"))

from backtest.play import recording, runner  # noqa: E402
from backtest.play.settings import Settings  # noqa: E402

TARGET_MEMORY_OVER_FILE = 1.0
TARGET_LONG_OVER_SHORT = 1.5
SHORT, LONG = 20_000, 1_000_000

# Read in a process of its own, whose peak resident memory is counted from after its imports (a new process
# starts with the peak of the one it was forked from: it is reset first).
READ = """
import json, re, sys, time
from pathlib import Path
sys.path.insert(0, sys.argv[1])
from backtest.play import recording
import numpy

def peak_kb():
    return int(re.search(r"VmHWM:\\s+(\\d+) kB", Path("/proc/self/status").read_text()).group(1))

Path("/proc/self/clear_refs").write_text("5")
before = peak_kb()
started = time.perf_counter()
results = len(recording.read_recording(sys.argv[2]).results)
print(json.dumps({"seconds": time.perf_counter() - started, "results": results, "before_kb": before,
                  "peak_kb": peak_kb()}))
"""


def recording_text(count: int, seed: int) -> bytes:
    """`count` results of a fair wheel, one a line, as a recording holds them."""
    values = np.random.default_rng(seed).integers(0, 37, count, dtype=np.uint8)
    tens, ones = np.divmod(values, 10)
    two_digits = tens > 0
    ends = np.cumsum(2 + two_digits) - 1  # where each line's newline goes
    text = np.empty(ends[-1] + 1, dtype=np.uint8)
    text[ends] = ord("\n")
    text[ends - 1] = ones + ord("0")
    text[(ends - 2)[two_digits]] = tens[two_digits] + ord("0")
    return text.tobytes()


def verdict(met: bool) -> str:
    return "met" if met else "MISSED"


def reading(folder: Path, megabytes: float) -> None:
    path = folder / "large.txt"
    path.write_bytes(recording_text(int(megabytes * 1e6 / 2.7), 1))
    size = path.stat().st_size
    found = json.loads(subprocess.run([sys.executable, "-c", READ, str(ROOT / "simulated_host"), str(path)],
                                      capture_output=True, text=True, check=True).stdout)
    used = (found["peak_kb"] - found["before_kb"]) * 1024
    print(f"reading {size / 1e6:.0f} MB ({found['results']} results): {found['seconds']:.1f} s, peak memory "
          f"{used / 1e6:.0f} MB above the interpreter's ({used / size:.2f} times the file; target at most "
          f"{TARGET_MEMORY_OVER_FILE:.1f}): {verdict(used <= TARGET_MEMORY_OVER_FILE * size)}")


def replaying(folder: Path, sessions: int) -> bool:
    """Whether the sessions came out the same over both recordings."""
    text = recording_text(LONG, 2)
    cut = text.index(b"\n", len(text) * SHORT // LONG - 4)  # about SHORT results: the first lines of the long one
    short, long = folder / "short.txt", folder / "long.txt"
    short.write_bytes(text[:cut + 1])
    long.write_bytes(text)
    timed = {}
    for path in (short, long):
        replayed = recording.read_recording(path)
        started = time.perf_counter()
        records = runner.play_recording(0, Settings(), replayed, sessions)
        timed[path] = (time.perf_counter() - started, records, len(replayed.results))
    (short_seconds, short_records, short_results), (long_seconds, long_records, long_results) = timed.values()
    ratio = long_seconds / short_seconds
    print(f"replaying {len(short_records)} sessions: {short_seconds:.2f} s over {short_results} results, "
          f"{long_seconds:.2f} s over {long_results} ({ratio:.2f} times; target at most {TARGET_LONG_OVER_SHORT}): "
          f"{verdict(ratio <= TARGET_LONG_OVER_SHORT)}")
    # The short recording's last session may run out of results where the long one's goes on.
    identical = short_records[:-1] == long_records[:len(short_records) - 1]
    print("sessions identical over both recordings" if identical else "SESSIONS DIFFER")
    return identical


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--megabytes", type=float, default=200, help="the size of the recording read")
    parser.add_argument("--sessions", type=int, default=200, help="the sessions replayed")
    options = parser.parse_args()
    print(f"\nRecordings: one of {options.megabytes:g} MB read, {options.sessions} sessions replayed over a short and a "
          "long one\n")
    with tempfile.TemporaryDirectory() as folder:
        reading(Path(folder), options.megabytes)
        return 0 if replaying(Path(folder), options.sessions) else 1


if __name__ == "__main__":
    sys.exit(main())
