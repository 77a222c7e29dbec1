"""What a session's bets add up to, counted as each spin with chips on it is decided: all that a
record of the session needs (bets, turnover by kind, largest stake, the balance after each bet)
without keeping the spins themselves, of which a session waiting for its start signal may watch
hundreds of thousands. Amounts are in cents, as the table counts them."""

from array import array
from dataclasses import dataclass, field


@dataclass(slots=True)
class Tally:
    bets: int = 0  # the spins with chips on them
    staked_even: int = 0  # the chips that stood on even-money chances
    staked_dozen: int = 0  # and on dozens
    largest_stake: int = 0  # the most that stood on one spin
    # The player's result by the table's ledger after each bet, in order: the balance path less the
    # initial balance.
    net_after_bets: array = field(default_factory=lambda: array("q"))
    # The stakes that stood on the dozens of a spin -> how many spins had them.
    dozen_stakes: dict[tuple[int, ...], int] = field(default_factory=dict)

    def count(self, stake: int, on_dozens: tuple[int, ...], net: int) -> None:
        """Counts a decided spin with chips on it: all that stood on it, what stood on each dozen (in the
        order the dozens were first bet on; none for a spin on even-money chances alone), and the
        player's result by the table's ledger once the spin was paid."""
        self.bets += 1
        self.net_after_bets.append(net)
        if stake > self.largest_stake:
            self.largest_stake = stake
        if on_dozens:
            dozen = sum(on_dozens)
            self.staked_dozen += dozen
            self.staked_even += stake - dozen
            self.dozen_stakes[on_dozens] = self.dozen_stakes.get(on_dozens, 0) + 1
        else:
            self.staked_even += stake

    @property
    def net_after_last_bet(self) -> int:
        return self.net_after_bets[-1] if self.net_after_bets else 0
