"""The host application's live statistics window, on the simulated table that is seated: the
window keeps its series and, when its event loop would start, draws itself into a PNG file."""

from simulated_table import LiveStatsWindow, seated


def LiveGraph(title: str, strategy: str, icon: str, initial_balance: float) -> LiveStatsWindow:  # noqa: N802
    return seated().open_live_graph(title, strategy, icon, initial_balance)
