"""What a session prints while it is played, in one voice: the run's progress counted in the run's own
spins (its bets: the spins with chips on the table, as the chart and spins.csv count them), with the
spins only watched for a start signal counted apart, and the strategy's own lines framed as its own."""

import contextlib
import sys
import types
from collections.abc import Iterator
from decimal import Decimal
from typing import TextIO

import simulated_table as sim

INDENT = "   "
STRATEGY_FRAME = INDENT + "| Quorvane says: "


class SpinProgress:
    """Told every spin as the table decides it; prints every `every`-th spin of the run with the table's
    balance, and how many spins were only watched since the line before."""

    def __init__(self, initial_balance: int | float, every: int, out: TextIO | None = None) -> None:
        self.table_balance = Decimal(repr(initial_balance))
        self.every = every
        self.out = sys.stdout if out is None else out
        self.bets = 0
        self.watched = 0  # spins without chips since the last line printed

    def heading(self) -> str:
        counted = "every spin" if self.every == 1 else f"every {self.every}th spin"
        return (f"{INDENT}progress: {counted} of the run, counted as the run counts them (the spins it bets on, as "
                "the chart and spins.csv do); spins only watched for a start signal are counted apart")

    def __call__(self, spin: sim.SpinRecord) -> None:
        self.table_balance += spin.returned - sum(spin.stakes.values(), Decimal(0))
        if not spin.stakes:
            self.watched += 1
            if self.every == 1:  # at the table's real pace a watched spin takes long enough to be told
                print(f"{INDENT}watched:   {spin.result:2} {sim.colour_of(spin.result)}", file=self.out, flush=True)
            return
        self.bets += 1
        if self.bets % self.every == 0:
            print(self.line(spin), file=self.out, flush=True)
            self.watched = 0

    def line(self, spin: sim.SpinRecord) -> str:
        chips = ", ".join(f"{area} {stake:.2f}" for area, stake in spin.stakes.items())
        net = spin.returned - sum(spin.stakes.values(), Decimal(0))
        watched = f"   ({self.watched} spins only watched since the line before)" if self.watched else ""
        return (f"{INDENT}spin {self.bets:4}: {spin.result:2} {sim.colour_of(spin.result):<5}  chips: {chips:<28} "
                f"net {net:+7.2f}  table balance {self.table_balance:8.2f}{watched}")


@contextlib.contextmanager
def strategy_voice(module: types.ModuleType, out: TextIO | None = None) -> Iterator[None]:
    """The strategy prints through its module's `print`: while this holds, its lines are framed as its own."""
    stream = sys.stdout if out is None else out

    def framed_print(*values: object, sep: str | None = " ", end: str | None = "\n", file: object = None,
                     flush: bool = False) -> None:
        text = (" " if sep is None else sep).join(map(str, values))
        lines = "\n".join(STRATEGY_FRAME + line for line in text.split("\n"))
        print(lines, end="\n" if end is None else end, file=stream if file is None else file, flush=flush)

    had_own = "print" in vars(module)
    previous = vars(module).get("print")
    module.print = framed_print
    try:
        yield
    finally:
        if had_own:
            module.print = previous
        else:
            del module.print
