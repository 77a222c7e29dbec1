"""The settings of a backtest's combination: one set of the demo's options, as a session plays them."""

from collections.abc import Sequence
from dataclasses import asdict, dataclass

import simulated_table as sim
# The demo's settings: one definition for both tools.
from session.settings import ANY_EVEN_BET, DEFAULTS

FOLLOW_OPTION_FOR_NO_WAIT = "Zephrant FTW Color"


@dataclass(frozen=True)
class Settings:
    """Everything a session of the strategy is played with: the table, the options, the money."""

    casino: str = DEFAULTS["casino"]
    table: str = DEFAULTS["table"]
    even_bet: str = DEFAULTS["even_bet"]
    dozen_bet: str = DEFAULTS["dozen_bet"]
    wait: int = DEFAULTS["wait"]
    base_unit: int | float = DEFAULTS["base_unit"]
    balance: int | float = DEFAULTS["balance"]
    goal: int | float = DEFAULTS["goal"]
    loss_limit: int | float = DEFAULTS["loss_limit"]
    chips: tuple = DEFAULTS["chips"]
    even_money_limit: int | float = DEFAULTS["even_money_limit"]
    dozen_limit: int | float = DEFAULTS["dozen_limit"]

    @property
    def options(self) -> list:
        """The options as the strategy's `number` takes them, as the form hands them over: without a
        wait, "Any Even Bet" has no scan to pick its chance and plays the colour of the last hit."""
        even_bet = FOLLOW_OPTION_FOR_NO_WAIT if self.even_bet == ANY_EVEN_BET and not self.wait else self.even_bet
        return [even_bet, self.dozen_bet, self.wait]

    @property
    def limits(self) -> dict:
        return {"even money": self.even_money_limit, "dozen or column": self.dozen_limit}

    @property
    def la_partage(self) -> bool:
        return self.table in sim.LA_PARTAGE_TABLES

    @classmethod
    def from_options(cls, options: object) -> "Settings":
        """The settings of the demo's options (any object with the settings as attributes)."""
        return cls(**{name: getattr(options, name) for name in VARIED if hasattr(options, name)})

    def as_dict(self) -> dict:
        return {name: list(value) if isinstance(value, tuple) else value for name, value in asdict(self).items()}


# The settings a command line may give several values of, in the order a combination lists them.
VARIED = ("casino", "table", "even_bet", "dozen_bet", "wait", "base_unit", "balance", "goal", "loss_limit", "chips",
          "even_money_limit", "dozen_limit")


def varying(settings: Sequence[Settings]) -> list[str]:
    """The settings whose value differs between combinations: what tells one row from another."""
    return [name for name in VARIED if len({getattr(one, name) for one in settings}) > 1]
