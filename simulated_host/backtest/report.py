"""The report of a backtest: the terminal's text, summary.json and sessions.csv."""

import csv
import json
import math
from collections.abc import Sequence
from dataclasses import asdict, dataclass
from pathlib import Path

from simulated_table.whole_file import write_text, written_whole

from .estimate import Estimate, comparison
from .sample_statistics import Interval
from .session import AGREES, DISAGREES, NOT_CHECKED, ODD_CENT_DOZEN, SessionRecord
from .settings import Settings, varying
from .summary import Spread, Summary

SESSION_FIELDS = ("combination", "session", "seed", "first_result", "outcome", "net", "spins", "bets", "staked_even",
                  "staked_dozen", "turnover", "largest_stake", "deepest_drawdown", "table_seconds", "ledger_agrees",
                  "ledger")
LEDGER_AGREES = {AGREES: "yes", ODD_CENT_DOZEN: "no", DISAGREES: "no", NOT_CHECKED: ""}
MODELS = ("every session plays the plug-in's own Quorvane_Strategy, unchanged, on a simulated table of its own: a "
          "fair single-zero wheel (or the recorded spins), the table's rhythm of 35 seconds a spin, its chips and "
          "stake limits, la partage where the table has it")
LEAVES_OUT = ("a real table's faults, delays and misread results, the host's own pauses, a player who stops early or "
              "changes the settings, and a biased wheel (unless a recording holds one)")
EDGE = ("no progression changes what the wheel keeps of every unit staked: the return per unit staked stays at the "
        "wheel's figure, whatever the share of won sessions")


@dataclass(frozen=True)
class Run:
    """How a backtest was played."""

    sessions: int  # asked for, per combination
    seed: int
    workers: int
    scheduler: str | None
    recording: str | None
    seconds: float
    interrupted: bool


def money(value: float) -> str:
    return "n/a" if math.isnan(value) else f"{value:.2f}"


def percent(value: float, digits: int = 1) -> str:
    return "n/a" if math.isnan(value) else f"{100 * value:.{digits}f}%"


def interval_text(interval: Interval, show=money) -> str:
    if math.isnan(interval.low):
        return f"{show(interval.value)} (no interval)"
    return f"{show(interval.value)} (95% {show(interval.low)} to {show(interval.high)})"


def duration(seconds: float) -> str:
    if math.isnan(seconds):
        return "n/a"
    minutes, second = divmod(int(round(seconds)), 60)
    hours, minute = divmod(minutes, 60)
    return f"{hours}:{minute:02d}:{second:02d}"


def label(settings: Settings, names: Sequence[str]) -> str:
    """A combination by the settings that tell it from the others."""
    shown = []
    for name in names:
        value = getattr(settings, name)
        if name == "wait":
            shown.append(f"wait {value}" if value else "no wait")
        elif name in ("casino", "table", "even_bet", "dozen_bet"):
            shown.append(str(value))
        elif name == "chips":
            shown.append("chips " + ",".join(map(str, value)))
        else:
            shown.append(f"{name.replace('_', ' ')} {value}")
    return ", ".join(shown) or "the settings"


def describe(settings: Settings) -> str:
    wait = f"wait {settings.wait}" if settings.wait else "no wait"
    return (f"{settings.casino}, {settings.table}: {settings.even_bet}, {settings.dozen_bet}, {wait}; base unit "
            f"{settings.base_unit}, balance {settings.balance}, goal {settings.goal}, loss limit {settings.loss_limit}")


def ledger_text(summary: Summary) -> str:
    counts, finished = summary.ledger, summary.finished
    text = f"{counts[AGREES]} of {finished} agree with the run's final balance"
    if counts[ODD_CENT_DOZEN]:
        text += (f"; {counts[ODD_CENT_DOZEN]} a cent or so apart by the odd-cent dozen stake (a dozen stake of an odd "
                 "number of cents, which cannot be halved onto two dozens)")
    if counts[DISAGREES]:
        text += f"; {counts[DISAGREES]} DISAGREE (see the ledger column of sessions.csv)"
    return text


def combination_lines(summary: Summary, estimate: Estimate | None, replayed: bool) -> list[str]:
    settings = summary.settings
    outcomes = "   ".join(f"{name} {percent(summary.shares[name].value)} ({percent(summary.shares[name].low)} to "
                          f"{percent(summary.shares[name].high)})"
                          for name, count in summary.outcomes.items() if count or name in ("Won", "Lost"))
    net, stake = summary.net, summary.largest_stake
    lines = [
        f"   sessions          {summary.sessions} ({summary.finished} finished"
        + (f", {summary.outcomes['unfinished']} unfinished: the recording ran out" if summary.outcomes["unfinished"]
           else "") + ")",
        f"   outcomes          {outcomes}",
        f"   net result        mean {interval_text(net.mean)}; median {money(net.median)}, 5th {money(net.p5)}, "
        f"95th {money(net.p95)}, best {money(net.best)}, worst {money(net.worst)}",
        f"   turnover          mean {money(summary.turnover.mean.value)} staked a session; return per unit staked "
        f"{interval_text(summary.return_per_unit, lambda value: percent(value, 2))}, the wheel's "
        f"{percent(summary.expected_return, 2)} for this mix of bets",
        f"   spins             mean {summary.spins.mean.value:.1f}, 95th {summary.spins.p95:.0f}: "
        f"{duration(summary.table_seconds.mean.value)} at the table on average, 95th "
        f"{duration(summary.table_seconds.p95)}",
        f"   largest stake     mean {money(stake.mean.value)}, max {money(stake.best)} (even-money limit "
        f"{settings.even_money_limit}; the limit stopped {percent(summary.shares['Table Limit'].value, 2)} of "
        "sessions)",
        f"   deepest drawdown  mean {money(summary.drawdown.mean.value)}, 95th {money(summary.drawdown.p95)}",
        f"   table's ledger    {ledger_text(summary)}",
    ]
    if estimate is not None:
        lines.append(f"   estimate          {comparison(estimate, summary, replayed)}")
    return lines


def ranking_lines(summaries: Sequence[Summary]) -> list[str]:
    """One row per combination, the best mean net result first."""
    names = varying([summary.settings for summary in summaries])
    labels = [label(summary.settings, names) for summary in summaries]
    width = max(len("combination"), *map(len, labels))
    header = (f"   {'#':>3}  {'combination':<{width}}  {'won':>6}  {'lost':>6}  {'mean net (95%)':>26}  "
              f"{'return/staked (95%)':>25}  {'wheel':>7}")
    rows = [header]
    for rank, (summary, text) in enumerate(zip(summaries, labels), start=1):
        net, ret = summary.net.mean, summary.return_per_unit
        rows.append(f"   {rank:>3}  {text:<{width}}  {percent(summary.shares['Won'].value):>6}  "
                    f"{percent(summary.shares['Lost'].value):>6}  "
                    f"{money(net.value):>8} ({money(net.low):>7} to {money(net.high):>7})  "
                    f"{percent(ret.value, 2):>7} ({percent(ret.low, 2):>7} to {percent(ret.high, 2):>7})  "
                    f"{percent(summary.expected_return, 2):>7}")
    return rows


def text_report(run: Run, summaries: Sequence[Summary], estimates: dict[int, Estimate]) -> list[str]:
    lines = []
    played = sum(summary.sessions for summary in summaries)
    if run.interrupted:
        lines.append(f"Interrupted: {played} sessions finished before Ctrl-C are summarised; the figures are theirs.")
    lines.append(f"What it models: {MODELS}. What it leaves out: {LEAVES_OUT}.")
    lines.append(f"The house edge: {EDGE}.")
    if len(summaries) > 1:
        same = "recorded spins" if run.recording else "tables"
        lines += ["", f"Combinations, the best mean net result first (every one played the same {same}; rows whose "
                      "intervals overlap are not told apart by this many sessions):", *ranking_lines(summaries)]
    for rank, summary in enumerate(summaries, start=1):
        lines += ["", f"{rank}. {describe(summary.settings)}",
                  *combination_lines(summary, estimates.get(summary.combination), run.recording is not None)]
    return lines


def write_sessions(path: Path, records: Sequence[SessionRecord]) -> None:
    with written_whole(path, newline="") as file:
        writer = csv.writer(file)
        writer.writerow(SESSION_FIELDS)
        for record in records:
            writer.writerow([
                record.combination, record.session, "" if record.seed is None else record.seed,
                "" if record.first_result is None else record.first_result, record.outcome, f"{record.net:.2f}",
                record.spins, record.bets, f"{record.staked_even:.2f}", f"{record.staked_dozen:.2f}",
                f"{record.turnover:.2f}", f"{record.largest_stake:.2f}", f"{record.deepest_drawdown:.2f}",
                f"{record.table_seconds:.1f}", LEDGER_AGREES[record.ledger], record.ledger])


def write_summary(path: Path, run: Run, summaries: Sequence[Summary], estimates: dict[int, Estimate]) -> None:
    document = {
        "run": {**asdict(run), "models": MODELS, "leaves_out": LEAVES_OUT, "house_edge": EDGE},
        "combinations": [_combination_document(rank, summary, estimates.get(summary.combination),
                                               run.recording is not None)
                         for rank, summary in enumerate(summaries, start=1)],
    }
    write_text(path, json.dumps(document, indent=2, allow_nan=False) + "\n")


def _combination_document(rank: int, summary: Summary, estimate: Estimate | None, replayed: bool) -> dict:
    document = {
        "rank": rank,
        "combination": summary.combination,
        "settings": summary.settings.as_dict(),
        "sessions": summary.sessions,
        "outcomes": {name: {"sessions": count, **_interval(summary.shares[name], "share")}
                     for name, count in summary.outcomes.items()},
        "net": _spread(summary.net),
        "turnover": _spread(summary.turnover),
        "return_per_unit_staked": {**_interval(summary.return_per_unit, "value"),
                                   "wheel": _number(summary.expected_return)},
        "spins": _spread(summary.spins),
        "table_seconds": _spread(summary.table_seconds),
        "largest_stake": _spread(summary.largest_stake),
        "deepest_drawdown": _spread(summary.drawdown),
        "ledger": summary.ledger,
    }
    if estimate is not None:
        document["estimate"] = {**_interval(estimate.share, "share"),
                                "comparison": comparison(estimate, summary, replayed)}
    return document


def _spread(spread: Spread) -> dict:
    return {**_interval(spread.mean, "mean"), "median": _number(spread.median), "p5": _number(spread.p5),
            "p95": _number(spread.p95), "best": _number(spread.best), "worst": _number(spread.worst)}


def _interval(interval: Interval, name: str) -> dict:
    return {name: _number(interval.value), "low": _number(interval.low), "high": _number(interval.high)}


def _number(value: float) -> float | None:
    return None if math.isnan(value) else value
