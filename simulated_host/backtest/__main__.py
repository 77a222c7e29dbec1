import sys

# From the first line, in the imports too, a signal ends the backtest with the line its command prints when one
# comes before any session finished, and the signal's status.
INTERRUPTED_EARLY = "backtest: interrupted ({}) before any session finished"

try:
    from session import interruption

    interruption.ended_at_once(INTERRUPTED_EARLY)
except KeyboardInterrupt:  # in the moment before
    print(INTERRUPTED_EARLY.format("Ctrl-C"), file=sys.stderr)
    sys.exit(130)

from backtest.command import main  # noqa: E402
from session.console import until_the_reader_leaves  # noqa: E402


def _main() -> int:
    try:
        return main(sys.argv[1:])
    except KeyboardInterrupt:  # while the report is written, after the sessions were summarised
        print(f"backtest: interrupted ({interruption.cause()})", file=sys.stderr)
        return interruption.exit_status()


if __name__ == "__main__":
    sys.exit(until_the_reader_leaves(_main))
