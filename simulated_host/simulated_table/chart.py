"""The chart of a session: the balance after each of the run's spins, with the stake settled on each
spin drawn at that spin (even-money and dozen stakes in their own colours), the initial balance,
and, when the session's limits are known, the goal and the loss limit as levels of the balance.
The legend and the title stand outside the plot, so they never hide the curve."""

from dataclasses import dataclass
from decimal import Decimal
from pathlib import Path

from .ledger import SpinRecord
from .spin_log import LoggedSpin
from .wheel import AREAS
from .whole_file import written_whole

EVEN_MONEY_COLOUR, DOZEN_COLOUR = "tab:orange", "tab:purple"


@dataclass(frozen=True)
class StakeBar:
    """The chips that stood on one spin of the run."""

    spin: int
    amount: Decimal
    on_dozens: bool

    @classmethod
    def settled(cls, spin: int, record: SpinRecord) -> "StakeBar":
        """The chips of a spin of the table, drawn at the run's spin that settled them."""
        return cls(spin, sum(record.stakes.values(), Decimal(0)),
                   any(AREAS[area].returns == 3 for area in record.stakes))


@dataclass(frozen=True)
class Levels:
    """The balances at which the run stops: the goal reached, and the floor of the loss limit."""

    goal: float
    loss_limit: float


@dataclass(frozen=True)
class ChartNotes:
    """What the player set in the host's form beyond what the strategy tells the window: the options
    and money, as a line under the title, and the balances at which the run stops."""

    settings: str
    levels: Levels | None = None


def chart_title(strategy: str, where: str, outcome: str | None, balance: float, spins: int,
                initial_balance: float) -> str:
    played = f"{outcome}, " if outcome else ""
    return f"{strategy} on {where}: {played}balance {balance:.2f} after {spins} spins, from {initial_balance:.2f}"


@dataclass(frozen=True)
class SessionChart:
    title: str
    spins: list[int]  # the run's spins, 0 for its start
    balances: list  # the balance after each of them
    stakes: list[StakeBar]
    initial_balance: float
    levels: Levels | None = None
    subtitle: str = ""

    @classmethod
    def of_spins_played(cls, strategy: str, where: str, outcome: str, logged: list[LoggedSpin],
                        initial_balance: float, notes: ChartNotes | None) -> "SessionChart":
        """The chart of a session from the table's own account of it, spin by spin: for a run that did not
        end by itself, so never showed its last points to its window."""
        bets = [spin for spin in logged if spin.bet is not None]
        balances = [Decimal(repr(initial_balance)), *(spin.balance_after for spin in bets)]
        title = chart_title(strategy, where, outcome, balances[-1], len(bets), initial_balance)
        return cls(title, list(range(len(balances))), balances,
                   [StakeBar.settled(spin.bet, spin.spin) for spin in bets], initial_balance,
                   notes.levels if notes else None, notes.settings if notes else "")

    def draw(self, path: Path) -> Path:
        # Only the Agg canvas, never pyplot: no screen, no global backend switch for the process.
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure
        from matplotlib.ticker import MaxNLocator

        figure = Figure(figsize=(10, 5.5), dpi=100, layout="constrained")
        FigureCanvasAgg(figure)
        balance_axes = figure.add_subplot()
        stake_axes = balance_axes.twinx()
        bar_width = 0.6 if len(self.spins) <= 100 else 1.0  # gaps between few bars, none between hundreds
        for on_dozens, colour, label in ((False, EVEN_MONEY_COLOUR, "even-money stake"),
                                         (True, DOZEN_COLOUR, "dozen stake (half on each dozen)")):
            bars = [bar for bar in self.stakes if bar.on_dozens == on_dozens]
            if bars:
                stake_axes.bar([bar.spin for bar in bars], [float(bar.amount) for bar in bars], width=bar_width,
                               color=colour, alpha=0.45, label=label)
        largest_stake = max((float(bar.amount) for bar in self.stakes), default=1.0)
        stake_axes.set_ylim(0, 3 * largest_stake)  # the bars keep to the lower third, under the curve
        stake_axes.set_ylabel("stake")

        balance_axes.axhline(self.initial_balance, color="grey", linestyle=":", linewidth=1, label="initial balance")
        if self.levels is not None:
            goal, loss_limit = level_labels(self.levels, self.initial_balance)
            balance_axes.axhline(self.levels.goal, color="tab:green", linestyle="--", linewidth=1.2, label=goal)
            balance_axes.axhline(self.levels.loss_limit, color="tab:red", linestyle="--", linewidth=1.2,
                                 label=loss_limit)
        balance_axes.plot(self.spins, [float(balance) for balance in self.balances], color="tab:blue",
                          marker="." if len(self.spins) <= 80 else None, label="balance")
        balance_axes.set_zorder(stake_axes.get_zorder() + 1)  # the curve in front of the bars
        balance_axes.patch.set_visible(False)
        balance_axes.set_xlabel("the run's spins (each a bet, as spins.csv counts them in 'bet')")
        balance_axes.set_ylabel("balance")
        balance_axes.xaxis.set_major_locator(MaxNLocator(integer=True))
        balance_axes.set_xlim(-0.5, max(self.spins, default=0) + 0.5)

        figure.suptitle(self.title, fontsize=12)
        if self.subtitle:
            balance_axes.set_title(self.subtitle, fontsize=9)
        handles, labels = balance_axes.get_legend_handles_labels()
        stake_handles, stake_labels = stake_axes.get_legend_handles_labels()
        figure.legend(handles + stake_handles, labels + stake_labels, loc="outside lower center", ncols=3,
                      fontsize=9, frameon=False)
        path.parent.mkdir(parents=True, exist_ok=True)
        with written_whole(path, "wb") as file:
            figure.savefig(file, format="png")
        return path


def level_labels(levels: Levels, initial_balance: float) -> tuple[str, str]:
    """The goal and the loss limit as the player set them, as the subtitle gives them ("goal +30",
    "loss limit -200"), each with the balance at which it stops the run."""
    return (f"goal +{_plain(levels.goal - initial_balance)}: balance {levels.goal:.2f}",
            f"loss limit -{_plain(initial_balance - levels.loss_limit)}: balance {levels.loss_limit:.2f}")


def _plain(amount: float) -> str:
    """An amount to the cent as a person writes it: 30, 0.5, 12.25."""
    return f"{amount:.2f}".rstrip("0").rstrip(".")
