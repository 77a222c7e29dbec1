"""report.html's plan: the sessions each row's plans are cut from, embedded compactly, and the script
that works out, in the page, any plan the player types (plan_page.js).

Each of a row's three whole-number series (nets and lowest balances in cents, times in hundredths of a
second) is held as its greatest common divisor and the series over it in zigzag varints, in base64: a
session takes some 6 characters where the series' units are coarse (whole money, the table's rhythm).
The script is allowed by its hash alone: the page still loads nothing and runs nothing else.
"""

import base64
import functools
import hashlib
import json
import math
from collections.abc import Sequence
from decimal import Decimal
from pathlib import Path

from session.command_line import MOST
from session.sample_statistics import NEGLIGIBLE, Z_95

from ..figures.analysis import Analysis
from ..figures.plan import CENTISECONDS_AN_HOUR, CENTS, MOST_HOURS, PlanSessions, PlayerPlan
from ..figures.repeated_play import FEWEST_BLOCKS
from . import plan_report

SCRIPT = "plan_page.js"


@functools.cache
def script() -> str:
    return (Path(__file__).parent / SCRIPT).read_text(encoding="utf-8")


def script_hash(text: str) -> str:
    """The source a content security policy allows the inline script `text` by."""
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii") + "'"


def series(values: Sequence[int]) -> list:
    """[unit, base64 of the zigzag varints of each value over the unit]."""
    unit = math.gcd(*values) or 1
    packed = bytearray()
    for value in values:
        value //= unit
        zigzag = 2 * value if value >= 0 else -2 * value - 1
        while zigzag >= 128:
            packed.append(zigzag & 127 | 128)
            zigzag >>= 7
        packed.append(zigzag)
    return [unit, base64.b64encode(bytes(packed)).decode("ascii")]


def embedded(analysis: Analysis) -> str:
    """The page's data: what the script needs and nothing more, the rows in their ranked order. Safe
    inside a script element: it holds no '<'."""
    rows = []
    for row in analysis.comparison.rows:
        sessions: PlanSessions = analysis.plan_sessions[row.combination]
        rows.append({"nets": series(sessions.nets), "lowest": series(sessions.lowest), "times": series(sessions.times)})
    constants = {"z": Z_95, "fewest": FEWEST_BLOCKS, "negligible": NEGLIGIBLE, "cents": CENTS,
                 "centisecondsAnHour": CENTISECONDS_AN_HOUR, "mostHours": MOST_HOURS, "mostCents": MOST * CENTS}
    return json.dumps({"constants": constants, "rows": rows}, separators=(",", ":"))


def typed(plan: PlayerPlan) -> tuple[str, str]:
    """The plan's bankroll and hours as the page's inputs take them (digits, a point, no exponent)."""
    return (format(Decimal(repr(plan.bankroll)), "f"),
            str(int(plan.hours)) if plan.hours.is_integer() else format(Decimal(repr(plan.hours)), "f"))


def plan_context(analysis: Analysis) -> dict:
    """What the page's plan section shows, for the template."""
    text = script()
    bankroll, hours = typed(analysis.run.plan)
    return {"script": text, "script_hash": script_hash(text), "data": embedded(analysis), "bankroll": bankroll,
            "hours": hours, "rule": plan_report.RULE, "leaves_out": plan_report.LEAVES_OUT,
            "told": plan_report.plan_text(analysis.run.plan)}
