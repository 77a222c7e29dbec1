"""The strategy's options as the installed form offers them: the even-money options in their three
groups and the dozen options, each value beginning with the strategy family's name."""

FAMILY = "Zephrant "
# Each bets one even chance throughout.
PLAIN_OPTIONS = ("Zephrant Red", "Zephrant Black", "Zephrant Even", "Zephrant Odd", "Zephrant Low", "Zephrant High")
# Each bets the chance of its pair that the last result hit.
FOLLOW_OPTIONS = ("Zephrant FTW Color", "Zephrant FTW Parity", "Zephrant FTW Range")
# Bets the chance a start signal names (without a wait, the form hands it over as "Zephrant FTW Color").
ANY_EVEN_BET = "Zephrant Any Even Bet"
EVEN_BETS = (*PLAIN_OPTIONS, *FOLLOW_OPTIONS, ANY_EVEN_BET)
DOZEN_BETS = ("Zephrant FTW dozens", "Zephrant Plague")


def short_option(option: str) -> str:
    """An option's value without the family's name, as a person may type it: 'Red', 'FTW dozens'."""
    return option.removeprefix(FAMILY)
