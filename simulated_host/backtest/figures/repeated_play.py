"""What the house edge does to a player who comes back: sessions played one after another.

Nothing is modelled: the finished sessions, in the order of their numbers, are cut into
consecutive blocks of 1, 10, 30 and 100 sessions. The sessions are independent, so the blocks are
too, and each block is one player's run of that many sessions in a row, which lasts at the table
that many times a session's mean time: the same count of sessions may be hours or days of play. Over the blocks: where
the cumulative net ends (median, 5th and 95th percentiles), how often it ends ahead, and the
bankroll that survives the block in 95% of them: the deepest the cumulative net fell, within its
sessions too, below where the player started.
"""

from collections.abc import Sequence
from dataclasses import dataclass

from session.sample_statistics import Interval, percentile, quantile_interval, wilson

BLOCK_LENGTHS = (1, 10, 30, 100)
# Fewer blocks than this give no 5th or 95th percentile worth the name: at 20, each lies between
# the two most extreme blocks.
FEWEST_BLOCKS = 20


@dataclass(frozen=True)
class Block:
    """The figures of `sessions` sessions in a row, over `blocks` independent blocks."""

    sessions: int
    blocks: int
    seconds: Interval  # at the table, at its rhythm: `sessions` times the mean time of a session
    expectation: Interval  # `sessions` times the mean net of a session
    wheel: float  # `sessions` times the wheel's edge on a session's mean turnover
    median: Interval
    p5: Interval
    p95: Interval
    ahead: Interval  # the share of blocks whose cumulative net ended above 0
    bankroll: Interval  # the 95th percentile of the deepest fall of the cumulative net


@dataclass(frozen=True)
class Curve:
    """The cumulative net after each session of a block: 5th, 50th and 95th percentiles over the blocks."""

    sessions: int
    blocks: int
    p5: tuple[float, ...]  # from 0 sessions (0) to `sessions`
    median: tuple[float, ...]
    p95: tuple[float, ...]


@dataclass(frozen=True)
class RepeatedPlay:
    finished: int  # the finished sessions the blocks are cut from
    blocks: list[Block]
    left_out: list[int]  # the block lengths too long for FEWEST_BLOCKS blocks of these sessions
    expectation: Interval  # of one session
    wheel: float  # of one session
    curve: Curve | None  # for the longest block length played, if longer than one session


def repeated_play(nets: Sequence[float], lowest_nets: Sequence[float], expectation: Interval, wheel: float,
                  seconds: Interval, lengths: Sequence[int] = BLOCK_LENGTHS,
                  fewest: int = FEWEST_BLOCKS) -> RepeatedPlay:
    """The blocks of `nets` (each finished session's net, in the order played) with `lowest_nets`
    (the lowest each session's balance fell below its start, 0 or less), for each block length
    that gives at least `fewest` blocks; `seconds` is a session's mean time at the table."""
    played = [length for length in lengths if len(nets) // length >= fewest]
    blocks = [_block(nets, lowest_nets, length, expectation, wheel, seconds) for length in played]
    curve = _curve(nets, played[-1]) if played and played[-1] > 1 else None
    return RepeatedPlay(len(nets), blocks, [length for length in lengths if length not in played], expectation,
                        wheel, curve)


def _block(nets: Sequence[float], lowest_nets: Sequence[float], length: int, expectation: Interval,
           wheel: float, seconds: Interval) -> Block:
    totals, falls = [], []
    for start in range(0, len(nets) - length + 1, length):
        total, lowest = 0.0, 0.0
        for net, low in zip(nets[start:start + length], lowest_nets[start:start + length]):
            lowest = min(lowest, total + low)
            total += net
        totals.append(total)
        falls.append(-lowest)
    return Block(
        sessions=length, blocks=len(totals), seconds=_times(seconds, length), expectation=_times(expectation, length),
        wheel=length * wheel,
        median=quantile_interval(totals, 50), p5=quantile_interval(totals, 5), p95=quantile_interval(totals, 95),
        ahead=wilson(sum(total > 0 for total in totals), len(totals)),
        bankroll=quantile_interval(falls, 95))


def _times(interval: Interval, length: int) -> Interval:
    return Interval(length * interval.value, length * interval.low, length * interval.high)


def _curve(nets: Sequence[float], length: int) -> Curve:
    paths = []
    for start in range(0, len(nets) - length + 1, length):
        path, total = [0.0], 0.0
        for net in nets[start:start + length]:
            total += net
            path.append(total)
        paths.append(path)
    columns = list(zip(*paths))
    return Curve(length, len(paths), *(tuple(percentile(column, percent) for column in columns)
                                       for percent in (5, 50, 95)))
