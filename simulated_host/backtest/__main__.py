import sys

from backtest.command import main
from session.console import until_the_reader_leaves


def _main() -> int:
    try:
        return main(sys.argv[1:])
    except KeyboardInterrupt:  # while the report is written, after the sessions were summarised
        print("backtest: interrupted", file=sys.stderr)
        return 130


if __name__ == "__main__":
    sys.exit(until_the_reader_leaves(_main))
