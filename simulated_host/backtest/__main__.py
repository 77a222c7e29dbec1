import sys

from backtest.command import main

if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:  # while the report is written, after the sessions were summarised
        print("backtest: interrupted", file=sys.stderr)
        sys.exit(130)
