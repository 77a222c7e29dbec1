"""The settings of a session as a player gives them: the table, the strategy's options and the money,
with the checks that turn down, before anything is played, what the strategy cannot play. One
definition for the demo (one value each) and the backtest (several values each).

    parser = command_line.Parser(...)
    add_settings_arguments(parser)         # --casino, --table, --even-bet, ..., --chips
    options = parser.parse_args(argv)
    check_settings(options)                # SettingsError: what is wrong and why
"""

import argparse

import simulated_table as sim

from .command_line import ChipSets, Parser, amount_option, amount_text, chips_option, name_option, quoted, wait_option
from .interface import offered_tables
from .options import ANY_EVEN_BET, DOZEN_BETS, EVEN_BETS, FOLLOW_OPTIONS, short_option  # noqa: F401 (for the tools)
from .start_signal import wait_cost

EVERY_OPTION = "all"  # in the backtest, every even-bet or every dozen-bet option
PRAGMATIC = "Pragmatic Roulette Classic"
# Tables on which the interface hides the wait field and empties it.
NO_WAIT_TABLES = (PRAGMATIC, "Instant Roulette")
# The tables the stand-in interface's table choice offers, by casino.
TABLES = offered_tables()
CASINOS = tuple(TABLES)
TABLE_NAMES = tuple(dict.fromkeys(name for names in TABLES.values() for name in names))
# What a session plays when the player says nothing.
DEFAULTS = {"casino": "Kelmora Live", "table": "Auto Roulette", "even_bet": "Zephrant Red",
            "dozen_bet": "Zephrant FTW dozens", "wait": 0, "base_unit": 1, "balance": 300, "goal": 30,
            "loss_limit": 200, "chips": sim.DEFAULT_CHIPS, "even_money_limit": sim.DEFAULT_LIMITS["even money"],
            "dozen_limit": sim.DEFAULT_LIMITS["dozen or column"]}


class SettingsError(Exception):
    """Settings the strategy cannot play, with the reason."""


def tables_help() -> str:
    at_each = "; ".join(f"at {casino}: {quoted(names)}" for casino, names in TABLES.items())
    return (f"the table, as the interface's table choice offers it ({at_each}); {quoted(sim.LA_PARTAGE_TABLES)} give "
            "back half an even-money stake on the zero")


def add_settings_arguments(parser: Parser | argparse._ArgumentGroup, *, several: bool = False,
                           table_limits: bool = False) -> None:
    """The table, the strategy's options and the money, each with its default: one value each, or
    one or more (`several`, the backtest's form, where 'all' stands for every option too).
    `table_limits` adds the table's stake limits."""
    every = (EVERY_OPTION,) if several else ()
    any_of = f"'{EVERY_OPTION}' or any of " if several else ""
    names = dict(several=several, short=short_option, also=every)
    arguments = [
        ("--casino", "NAME", name_option("a casino", CASINOS, several=several),
         f"the casino: {quoted(CASINOS)}; 'Stake_us' shows only its latest result"),
        ("--table", "NAME", name_option("a table", TABLE_NAMES, several=several), tables_help()),
        ("--even-bet", "OPTION", name_option("an even-money option", EVEN_BETS, **names),
         f"the even-money option: {any_of}{quoted(EVEN_BETS)}"),
        ("--dozen-bet", "OPTION", name_option("a dozen option", DOZEN_BETS, **names),
         f"the dozen option: {any_of}{quoted(DOZEN_BETS)}"),
        ("--wait", "SPINS", wait_option, "spins of start signal before the even-money bet (0: none); what a "
                                         "signal costs is said before play"),
        ("--base-unit", "AMOUNT", amount_option(whole_cents=False, several=several),
         "the stake of progression step 0"),
        ("--balance", "AMOUNT", amount_option(several=several), "the balance at the start"),
        ("--goal", "AMOUNT", amount_option(several=several), "the profit at which play stops"),
        ("--loss-limit", "AMOUNT", amount_option(several=several), "the loss at which play stops"),
        ("--chips", "VALUES", chips_option, "the table's chip values, joined by commas (1,2,5)"
                                            + ("; several sets separated by spaces" if several else "")),
    ]
    if table_limits:
        arguments += [("--even-money-limit", "AMOUNT", amount_option(several=several),
                       "the table's stake limit on an even-money chance"),
                      ("--dozen-limit", "AMOUNT", amount_option(several=several), "the table's stake limit on a dozen")]
    for option, metavar, read, what in arguments:
        default = DEFAULTS[option.removeprefix("--").replace("-", "_")]
        parser.add_argument(option, type=read, metavar=metavar, help=what, nargs="+" if several else None,
                            default=[default] if several else default,
                            **({"action": ChipSets} if several and option == "--chips" else {}))
    if not several:
        parser.hints.update({option: "the demo plays one value of each setting (the backtest compares several)"
                             for option, *_ in arguments})
        parser.hints["--chips"] = "the chips of one table are joined by commas, e.g. --chips 1,2,5"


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
        if (cost := wait_cost(options.even_bet, options.wait)).beyond_reason:
            raise SettingsError(cost.refusal())
    if options.loss_limit > options.balance:
        raise SettingsError(f"the loss limit {amount_text(options.loss_limit)} is more than the balance "
                            f"{amount_text(options.balance)}")
    if options.base_unit > options.loss_limit:
        raise SettingsError(f"the base unit {amount_text(options.base_unit)} is above the loss limit "
                            f"{amount_text(options.loss_limit)}: "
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
                raise SettingsError(f"a base unit of {amount_text(base_unit)} makes a stake of {amount} (progression "
                                    f"step {step}), which the table's chips {', '.join(map(amount_text, chips))} "
                                    "cannot make"
                                    ) from None
        step += 1
