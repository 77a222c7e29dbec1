"""The words of the player's own plan: its rule, and a setting's figures for the terminal and summary.json.
report.html says the same in its script (plan_page.js), for any plan the player types."""

from ..figures.analysis import Analysis
from ..figures.plan import PlanFigures, PlayerPlan
from ..figures.repeated_play import FEWEST_BLOCKS
from .report import interval_text, money, percent, row_label

RULE = ("a plan is the finished sessions in the order played, one after another, a session begun while the plan's "
        "time at the table is below its hours and played to its end; the next plan begins with the next session, "
        "and a last plan the sessions do not complete is left out. The bankroll falls with each session's deepest "
        "point, not only with its end: a plan runs out of it at the first session whose lowest balance takes the "
        "plan's net to minus the bankroll, and stops there, the whole bankroll lost. No model: every figure is "
        "read off the plans")
LEAVES_OUT = ("a player who stops early when ahead, tops the bankroll up, or changes the settings along the way, and "
              "the time between sessions")


def hours_text(hours: float) -> str:
    """Hours as a person types them: 10, 0.5."""
    return str(int(hours)) if hours.is_integer() else repr(hours)


def plan_text(plan: PlayerPlan) -> str:
    return f"a bankroll of {money(plan.bankroll)} over {hours_text(plan.hours)} hour(s) at the table"


def too_few_text(figures: PlanFigures) -> str | None:
    """Where the sessions are too few for a plan this long, what they make and what would be enough."""
    if not figures.too_few:
        return None
    hours = hours_text(figures.plan.hours)
    if figures.finished == 0:
        return "no session finished: there is no plan to read"
    made = (f"{figures.finished} finished sessions make {figures.plans} plan(s) of {hours} hour(s), too few for a "
            f"5th and 95th percentile" if figures.plans
            else f"{figures.finished} finished sessions do not last {hours} hour(s) in all: not one plan")
    if figures.sessions_needed is None:
        return f"{made}; these sessions take no time at the table, so no plan of hours can be cut from them"
    return f"{made}; about {figures.sessions_needed} sessions would give {FEWEST_BLOCKS} plans"


def plan_lines(figures: PlanFigures, named: bool = True) -> list[str]:
    """A setting's figures for the plan, in two lines (one where no plan could be cut); `named`: the lines
    say what the plan is."""
    held = figures.held
    head = f"{figures.plans} plan(s) from {figures.finished} finished sessions"
    if named:
        head = f"{plan_text(figures.plan)}: {head}"
    note = too_few_text(figures)
    if not figures.plans:
        return [f"{head}; {note}"]
    if held.median is None:
        holds = f"{held.mean:.1f} sessions a plan on average"
    else:
        holds = f"{held.median:g} sessions a plan (5th {held.p5:g}, 95th {held.p95:g})"
    spread = ("" if figures.median is None else
              f"; median {interval_text(figures.median)}, 5th {interval_text(figures.p5)}, 95th "
              f"{interval_text(figures.p95)}")
    return [f"{head}, {holds}; net expected {interval_text(figures.net)}{spread}",
            f"ahead at the end {interval_text(figures.ahead, percent)}; runs out of the bankroll "
            f"{interval_text(figures.runs_out, percent)}" + (f"; {note}" if note else "")]


def plan_block(analysis: Analysis) -> list[str]:
    """The terminal's view of the plan: every setting over the same bankroll and hours, in the comparison's
    order; report.html works out any other plan."""
    rows = analysis.comparison.rows
    lines = [f"Your plan: {plan_text(analysis.run.plan)} (--bankroll, --hours; report.html works out any other):"]
    for rank, row in enumerate(rows, start=1):
        found = analysis.plans[row.combination]
        shown = plan_lines(found, named=False)
        if len(rows) > 1:
            lines.append(f"   {rank}. {row_label(analysis, row)}")
        lines += [f"      {line}" if len(rows) > 1 else f"   {line}" for line in shown]
    return lines
