"""The settings of a session as a player gives them: the table, the strategy's options and the money,
with the checks that turn down, before anything is played, what the strategy cannot play.

    parser = argparse.ArgumentParser(...)
    add_settings_arguments(parser)         # --casino, --table, --even-bet, ..., --chips
    options = parser.parse_args(argv)
    check_settings(options)                # SettingsError: what is wrong and why
"""

import argparse
import re
from decimal import Decimal, InvalidOperation

import simulated_table as sim

from .interface import offered_tables

PLAIN_OPTIONS = ("Zephrant Red", "Zephrant Black", "Zephrant Even", "Zephrant Odd", "Zephrant Low", "Zephrant High")
FOLLOW_OPTIONS = ("Zephrant FTW Color", "Zephrant FTW Parity", "Zephrant FTW Range")
ANY_EVEN_BET = "Zephrant Any Even Bet"
EVEN_BETS = (*PLAIN_OPTIONS, *FOLLOW_OPTIONS, ANY_EVEN_BET)
DOZEN_BETS = ("Zephrant FTW dozens", "Zephrant Plague")
PRAGMATIC = "Pragmatic Roulette Classic"
# Tables on which the interface hides the wait field and empties it.
NO_WAIT_TABLES = (PRAGMATIC, "Instant Roulette")
# The tables the stand-in interface's table choice offers, by casino.
TABLES = offered_tables()
CASINOS = tuple(TABLES)
TABLE_NAMES = tuple(dict.fromkeys(name for names in TABLES.values() for name in names))


class SettingsError(Exception):
    """Settings the strategy cannot play, with the reason."""


def amount_option(text: str) -> int | float:
    """A positive amount of money as the host's form passes it: an int when written without a fraction."""
    try:
        value = Decimal(text)
    except InvalidOperation:
        raise argparse.ArgumentTypeError(f"{text!r} is not an amount") from None
    if not value.is_finite() or value <= 0:
        raise argparse.ArgumentTypeError(f"{text!r} is not a positive amount")
    return int(text) if re.fullmatch(r"\d+", text) else float(text)


def wait_option(text: str) -> int:
    if not re.fullmatch(r"\d+", text):
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number of spins from 0 up")
    return int(text)


def chips_option(text: str) -> tuple:
    chips = tuple(amount_option(chip.strip()) for chip in text.split(","))
    in_cents = [Decimal(str(chip)) * 100 for chip in chips]
    if any(cents != cents.to_integral_value() for cents in in_cents):
        raise argparse.ArgumentTypeError(f"the chips {text!r} must be whole numbers of cents")
    if len(set(in_cents)) != len(in_cents):
        raise argparse.ArgumentTypeError(f"the chips {text!r} must be distinct")
    return chips


def quoted(names: tuple[str, ...]) -> str:
    return ", ".join(f"'{name}'" for name in names)


def tables_help() -> str:
    at_each = "; ".join(f"at {casino}: {quoted(names)}" for casino, names in TABLES.items())
    return (f"the table, as the interface's table choice offers it ({at_each}); {quoted(sim.LA_PARTAGE_TABLES)} give "
            "back half an even-money stake on the zero")


def add_settings_arguments(parser: argparse.ArgumentParser) -> None:
    """The table, the strategy's options and the money, each with its default."""
    parser.add_argument("--casino", choices=CASINOS, default="Kelmora Live", metavar="NAME",
                        help=f"the casino: {quoted(CASINOS)}; 'Stake_us' shows only its latest result")
    parser.add_argument("--table", choices=TABLE_NAMES, default="Auto Roulette", metavar="NAME", help=tables_help())
    parser.add_argument("--even-bet", choices=EVEN_BETS, default="Zephrant Red", metavar="OPTION",
                        help=f"the even-money option: {quoted(EVEN_BETS)}")
    parser.add_argument("--dozen-bet", choices=DOZEN_BETS, default="Zephrant FTW dozens", metavar="OPTION",
                        help=f"the dozen option: {quoted(DOZEN_BETS)}")
    parser.add_argument("--wait", type=wait_option, default=0, metavar="SPINS",
                        help="spins of start signal before the even-money bet (0: none)")
    parser.add_argument("--base-unit", type=amount_option, default=1, metavar="AMOUNT",
                        help="the stake of progression step 0")
    parser.add_argument("--balance", type=amount_option, default=300, metavar="AMOUNT",
                        help="the balance at the start")
    parser.add_argument("--goal", type=amount_option, default=30, metavar="AMOUNT",
                        help="the profit at which the run stops")
    parser.add_argument("--loss-limit", type=amount_option, default=200, metavar="AMOUNT",
                        help="the loss at which the run stops")
    parser.add_argument("--chips", type=chips_option, default=sim.DEFAULT_CHIPS, metavar="VALUES",
                        help="the table's chip values, comma-separated")


def check_settings(options: argparse.Namespace) -> None:
    """Raises SettingsError for settings the strategy cannot play, before anything is played."""
    if options.table not in TABLES[options.casino]:
        raise SettingsError(f"{options.casino} offers no table {options.table!r}; its tables are "
                            f"{quoted(TABLES[options.casino])}")
    if options.wait:
        if options.table == PRAGMATIC:
            raise SettingsError(f"--wait {options.wait} on {PRAGMATIC!r}: the strategy refuses the wait option on "
                                "Pragmatic tables with an information box and then ends the whole process. "
                                "The interface hides the wait field on this table; play it with --wait 0.")
        if options.table in NO_WAIT_TABLES:
            raise SettingsError(f"--wait {options.wait} on {options.table!r}: the interface hides and empties the "
                                f"wait field on {options.table} tables; play it with --wait 0.")
        if options.even_bet in FOLLOW_OPTIONS:
            raise SettingsError(f"--wait {options.wait} with {options.even_bet!r}: the follow options choose their "
                                "chance on every spin and never wait; the interface hides the wait field for them.")
    if options.loss_limit > options.balance:
        raise SettingsError(f"the loss limit {options.loss_limit} is more than the balance {options.balance}")
    if options.base_unit > options.loss_limit:
        raise SettingsError(f"the base unit {options.base_unit} is above the loss limit {options.loss_limit}: "
                            "not a single bet could be placed")
    check_stakes(options.base_unit, options.loss_limit, options.chips)


def check_stakes(base_unit: int | float, loss_limit: int | float, chips: tuple) -> None:
    """Every stake the progression can reach within the loss limit must be made of the table's chips:
    the even-money stake of each step, and the half of a dozen stake that goes on each dozen."""
    step = 0
    while (stake := round(base_unit * sim.fibonacci(step), 2)) <= loss_limit:
        for amount in (stake, round(round(2 * base_unit * sim.fibonacci(step), 2) / 2, 2)):
            try:
                sim.best_combination(amount, chips)
            except ValueError:
                raise SettingsError(f"a base unit of {base_unit} makes a stake of {amount} (progression step "
                                    f"{step}), which the table's chips {', '.join(map(str, chips))} cannot make"
                                    ) from None
        step += 1
