"""The combinations a backtest's command line asks for: every value of every option against every other."""

import itertools
from collections.abc import Iterator, Sequence
from dataclasses import dataclass

# The demo's checks of what the strategy cannot play: one definition for both tools.
from session.settings import SettingsError, check_settings

from .play.settings import VARIED, Settings


@dataclass(frozen=True)
class Rejected:
    settings: Settings
    reason: str


def combinations(values: dict[str, Sequence]) -> tuple[list[Settings], list[Rejected]]:
    """Every combination of the values given for each setting, in the order given, split into those
    the strategy can play and those it cannot (with the demo's reason)."""
    playable, rejected = [], []
    for settings in _every_combination(values):
        try:
            check_settings(settings)
        except SettingsError as error:
            rejected.append(Rejected(settings, str(error)))
        else:
            playable.append(settings)
    return playable, rejected


def _every_combination(values: dict[str, Sequence]) -> Iterator[Settings]:
    names = [name for name in VARIED if name in values]
    for chosen in itertools.product(*(values[name] for name in names)):
        yield Settings(**dict(zip(names, chosen)))
