"""Everything a backtest's report says, computed once from the sessions' records: each
combination's figures, the comparison of the combinations, the player's plan and the plug-in's
estimates. The terminal, summary.json, the charts and report.html are views of it."""

from collections.abc import Sequence
from dataclasses import dataclass, field, replace

from ..play.session import SessionRecord
from ..play.settings import Settings, varying
from .comparison import Comparison, Row, compare
from .estimate import Estimate, EstimateCheck, estimate_checks
from .plan import PlanFigures, PlanSessions, PlayerPlan, default_plan, plan_figures, plan_sessions
from .summary import Summary


@dataclass(frozen=True)
class Run:
    """How a backtest was played."""

    sessions: int  # asked for, per combination
    seed: int
    workers: int
    scheduler: str | None
    recording: str | None
    seconds: float
    interrupted: bool  # play was: the figures are those of the sessions finished by then
    rank_by: str = "session"
    interrupted_by: str | None = None  # what interrupted the run, at any step ("Ctrl-C", "SIGTERM", "SIGHUP")
    plan: PlayerPlan | None = None  # the player's plan; None: the default plan for the settings played


@dataclass(frozen=True)
class Analysis:
    run: Run
    summaries: dict[int, Summary]  # every combination that played, by its number
    comparison: Comparison
    estimates: dict[int, Estimate]  # by combination; missing where none was made
    varying: list[str]  # the settings whose values differ between the combinations: what tells them apart
    # The sessions each row's plans are cut from, and the figures of the run's plan, by the row's combination.
    plan_sessions: dict[int, PlanSessions] = field(repr=False)
    plans: dict[int, PlanFigures]
    unplayed: dict[int, Settings] = field(default_factory=dict)  # the combinations that finished no session
    # The estimate against each row's share of won sessions, adjusted over the rows checked.
    estimate_checks: dict[int, EstimateCheck] = field(default_factory=dict)

    @property
    def replayed(self) -> bool:
        return self.run.recording is not None

    def members(self, row: Row) -> list[Settings]:
        return [self.summaries[number].settings for number in row.members]


def analyse(run: Run, summaries: Sequence[Summary], records: Sequence[SessionRecord],
            estimates: dict[int, Estimate], combinations: Sequence[Settings] | None = None) -> Analysis:
    """The analysis of the summarised combinations, among all the `combinations` asked for (by default, those
    summarised): a combination with no record is listed as unplayed."""
    comparison = compare(summaries, records, run.rank_by, replayed=run.recording is not None)
    by_number = {summary.combination: summary for summary in summaries}
    checks = estimate_checks([(row.combination, estimates[row.combination], row.summary) for row in comparison.rows
                              if row.combination in estimates and row.summary.finished])
    if combinations is None:
        unplayed, asked = {}, [summary.settings for summary in summaries]
    else:
        unplayed = {number: settings for number, settings in enumerate(combinations) if number not in by_number}
        asked = list(combinations)
    run = replace(run, plan=run.plan or default_plan(settings.balance for settings in asked))
    sessions = plan_sessions([row.combination for row in comparison.rows], records)
    return Analysis(run, by_number, comparison, estimates, varying(asked), sessions,
                    {number: plan_figures(found, run.plan) for number, found in sessions.items()}, unplayed, checks)
