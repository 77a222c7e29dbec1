"""The live statistics window. It keeps what the strategy shows in it and, when its event loop
would start, draws the balance curve with the stakes into a PNG file instead of a screen."""

from pathlib import Path


class LiveStatsWindow:
    def __init__(self, title: str, strategy: str, icon: str, initial_balance: float, chart: Path | None) -> None:
        self.title = title
        self.strategy = strategy
        self.icon = icon
        self.initial_balance = initial_balance
        self.chart = chart  # where `run` draws the window; None: nowhere
        self.spins: list = []
        self.balances: list = []
        self.stakes: dict = {}  # spin number -> the stake shown with it (0 at the start and the end)
        self.updates = 0
        self.keep_alives = 0
        self.ran = False

    def update_graph(self, strategy: str, spins: list, balances: list, stake: float) -> None:
        if len(spins) != len(balances):
            raise ValueError(f"update_graph needs as many balances as spins, not {len(balances)} for {len(spins)}")
        if not spins:
            raise ValueError("update_graph needs at least one point")
        self.strategy = strategy
        self.spins = list(spins)
        self.balances = list(balances)
        self.stakes[spins[-1]] = stake
        self.updates += 1

    def keep_alive(self) -> None:
        self.keep_alives += 1

    def run(self) -> None:
        """The window's event loop: here the window is drawn to `chart`, and the call returns."""
        if self.chart is not None:
            self.draw(self.chart)
        self.ran = True

    def draw(self, path: Path) -> None:
        # Only the Agg canvas, never pyplot: no screen, no global backend switch for the process.
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure

        figure = Figure(figsize=(10, 5), dpi=100)
        FigureCanvasAgg(figure)
        balance_axes = figure.add_subplot()
        stake_axes = balance_axes.twinx()
        staked = [(spin, stake) for spin, stake in self.stakes.items() if stake]
        if staked:
            stake_axes.bar([spin for spin, _ in staked], [stake for _, stake in staked], width=0.8,
                           color="tab:orange", alpha=0.35, label="stake")
        balance_axes.axhline(self.initial_balance, color="grey", linestyle="--", linewidth=1, label="initial balance")
        balance_axes.plot(self.spins, self.balances, color="tab:blue", marker="." if len(self.spins) < 60 else None,
                          label="balance")
        balance_axes.set_zorder(stake_axes.get_zorder() + 1)  # the curve in front of the bars
        balance_axes.patch.set_visible(False)
        balance_axes.set_xlabel("spin")
        balance_axes.set_ylabel("balance")
        stake_axes.set_ylabel("stake")
        stake_axes.set_ylim(bottom=0)
        balance_axes.set_title(f"{self.title}: {self.strategy}")
        handles, labels = balance_axes.get_legend_handles_labels()
        stake_handles, stake_labels = stake_axes.get_legend_handles_labels()
        balance_axes.legend(handles + stake_handles, labels + stake_labels, loc="upper left", framealpha=0.9)
        figure.tight_layout()
        path.parent.mkdir(parents=True, exist_ok=True)
        figure.savefig(path)
