"""The run's own count of its money against the table's ledger, over a combination's sessions.

Every figure of the backtest uses the money the table's ledger moved; the run's count of it is the
check. Where they disagree, the account says why, in amounts: the table refused chips that the run,
unaware, counted as staked (and counted paid back when their area won), and a dozen stake of an odd
number of cents cannot be halved onto two dozens, which leaves at most a cent apart a bet.
"""

import math
from collections import Counter
from collections.abc import Iterable, Sequence
from dataclasses import dataclass
from decimal import Decimal

from ..play.session import AGREES, DISAGREES, NOT_CHECKED, ODD_CENT_DOZEN, SessionRecord

CENT = Decimal("0.01")


@dataclass(frozen=True)
class LedgerAccount:
    checked: int  # the sessions that reported a final balance to check
    agrees: int
    odd_cent: int  # apart by no more than their odd-cent dozen stakes
    disagrees: int
    explained: int  # of those that disagree: the refused chips explain the difference (to the odd cent)
    refused_dozen_chips: int
    refused_even_chips: int
    refused_staked: float  # the refused chips' value, which the run counted as staked
    refused_returned: float  # what the run counted paid back on them, which the table never paid
    run_net: float  # Σ over the checked sessions of the run's count
    table_net: float  # Σ over the checked sessions of the table's ledger
    unexplained_apart: float  # Σ (table - run) over the sessions the refused chips do not explain
    # (the outcome the run reported, the outcome by the table's ledger) -> the sessions where the two differ
    outcomes_apart: dict[tuple[str, str], int]

    @property
    def apart(self) -> float:
        """The table's balance minus the run's, over every checked session."""
        return round(self.table_net - self.run_net, 2)

    @property
    def unexplained(self) -> int:
        return self.disagrees - self.explained

    @property
    def outcomes_differ(self) -> int:
        """The sessions whose outcome by the table's ledger is not the one the run reported."""
        return sum(self.outcomes_apart.values())

    @classmethod
    def of(cls, records: Sequence[SessionRecord]) -> "LedgerAccount":
        checked = [record for record in records if record.ledger is not NOT_CHECKED]
        disagreeing = [record for record in checked if record.ledger is DISAGREES]
        unexplained = [record for record in disagreeing if not explained_by_refusals(record)]
        return cls(
            checked=len(checked),
            agrees=sum(record.ledger is AGREES for record in checked),
            odd_cent=sum(record.ledger is ODD_CENT_DOZEN for record in checked),
            disagrees=len(disagreeing),
            explained=len(disagreeing) - len(unexplained),
            refused_dozen_chips=sum(record.refused_dozen_chips for record in checked),
            refused_even_chips=sum(record.refused_even_chips for record in checked),
            refused_staked=_total(record.refused_staked for record in checked),
            refused_returned=_total(record.refused_returned for record in checked),
            run_net=_total(record.net for record in checked),
            table_net=_total(record.table_net for record in checked),
            unexplained_apart=_total(record.ledger_apart for record in unexplained),
            outcomes_apart=dict(sorted(Counter((record.run_outcome, record.outcome) for record in checked
                                               if record.run_outcome != record.outcome).items())),
        )


def explained_by_refusals(record: SessionRecord) -> bool:
    """Whether the chips the table refused account for the whole difference, to the odd cent."""
    refused = Decimal(repr(record.refused_staked)) - Decimal(repr(record.refused_returned))
    rest = Decimal(repr(record.ledger_apart)) - refused
    return bool(record.refused_dozen_chips + record.refused_even_chips) and abs(rest) <= record.odd_cent_bets * CENT


def _total(amounts: Iterable[float]) -> float:
    """A sum of amounts of whole cents, to the cent (an exact sum of the floats, then rounded)."""
    return round(math.fsum(amounts), 2)
