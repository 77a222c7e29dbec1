"""What a person types on the command line of the demo and the backtest, read as they mean it.

- An error is one line that names the option, what is wrong and the form that works, then a
  pointer to --help: never argparse's usage block, which would bury that line.
- `--help` shows each default as a person would type it: `'Auto Roulette'`, `0.1,0.2,0.5`, `1 2`.
- Names (casinos, tables, options) match whatever their case and spacing; an unknown one is
  answered with the closest names (difflib), and a name typed as a list is shown the list's form.
- Amounts are read as the host's form hands them to the strategy (an int when written without a
  fraction, else a float) and checked as that value, the one that is played.
"""

import argparse
import difflib
import math
import re
import shlex
import sys
from collections.abc import Callable, Sequence
from decimal import Decimal, InvalidOperation
from pathlib import Path
from typing import NoReturn

# The most any amount may be, in the table's currency: far above any table's limit or a player's bankroll,
# and low enough that every sum of stakes the strategy makes stays exact to the cent in a double.
MOST = 1_000_000_000
CENT = 0.01


class Parser(argparse.ArgumentParser):
    """argparse's parser with errors in one line and defaults shown as typed.

    `hints` maps an option that takes one value to what to say when more values follow it
    (argparse alone would call them unrecognized arguments)."""

    def __init__(self, *arguments, **keywords) -> None:
        super().__init__(*arguments, formatter_class=DefaultsAsTyped, **keywords)
        self.hints: dict[str, str] = {}
        self._typed: list[str] = []

    def parse_known_args(self, args=None, namespace=None):
        self._typed = list(sys.argv[1:] if args is None else args)
        return super().parse_known_args(args, namespace)

    def error(self, message: str) -> NoReturn:
        self.exit(2, f"{self.prog}: error: {self._explained(message)}\n"
                     f"{self.prog}: see '{self.prog} --help' for every option and the form of its values\n")

    def _explained(self, message: str) -> str:
        if not message.startswith("unrecognized arguments: "):
            return message
        option, values, extras = self._first_extras()
        if extras and _looks_like_an_option(extras[0]):
            typed = extras[0].partition("=")[0]
            close = closest(typed, self._long_options())
            return f"{typed} is not an option" + (f"; did you mean {' or '.join(close)}?" if close else "")
        if option is None or not extras:
            return message
        hint = self.hints.get(option, "it takes one value")
        return f"argument {option}: one value, not {' '.join(map(written, [*values, *extras]))}: {hint}"

    def _long_options(self) -> list[str]:
        return [option for action in self._actions for option in action.option_strings
                if option.startswith("--") and action.help != argparse.SUPPRESS and option != "--help"]

    def _first_extras(self) -> tuple[str | None, list[str], list[str]]:
        """The first values no option took (or an unknown option), with the option before them and the
        values that option took."""
        typed, at = self._typed, 0
        option, values = None, []
        while at < len(typed):
            token = typed[at]
            if not _looks_like_an_option(token):
                return option, values, typed[at:_next_option(typed, at)]
            name, equals, attached = token.partition("=")
            action = self._action_of(name)
            if action is None:
                return None, [], [token]
            option, at = name, at + 1
            if equals or action.nargs == 0:
                values = [attached] if equals else []
            elif action.nargs is None:
                values, at = typed[at:at + 1], at + 1
            else:  # any number of values: every one up to the next option
                taken = _next_option(typed, at)
                values, at = typed[at:taken], taken
        return option, values, []

    def _action_of(self, typed: str) -> argparse.Action | None:
        """The action an option typed in full or abbreviated names."""
        if typed in self._option_string_actions:
            return self._option_string_actions[typed]
        found = {action for option, action in self._option_string_actions.items() if option.startswith(typed)}
        return found.pop() if len(found) == 1 else None


def _looks_like_an_option(token: str) -> bool:
    return token.startswith("-") and token != "-" and not _is_number(token)


def _next_option(typed: Sequence[str], at: int) -> int:
    return next((found for found in range(at, len(typed)) if _looks_like_an_option(typed[found])), len(typed))


def closest(typed: str, known: Sequence[str]) -> list[str]:
    """The known names closest to what was typed (difflib's likeness, 0.6 at least), best first. Names much
    further than the closest are left out: they would only blur the one meant."""
    scored = sorted(((difflib.SequenceMatcher(None, typed, name).ratio(), name) for name in known), reverse=True)
    return [name for score, name in scored if score >= max(0.6, scored[0][0] - 0.1)][:3] if scored else []


def quoted(names: Sequence[str]) -> str:
    return ", ".join(map(repr, names))


def written(value: object) -> str:
    """A value as a person types it on the command line."""
    if isinstance(value, list):
        return " ".join(map(written, value))
    if isinstance(value, tuple):
        return ",".join(map(written, value))
    return shlex.quote(str(value))


class DefaultsAsTyped(argparse.HelpFormatter):
    """Each option's help ends with its default, written as it would be typed: a switch that is on by
    default as its option; one that is off, an option without a default, and one whose help already says
    its default in words ("one per core"), say nothing."""

    def _get_help_string(self, action: argparse.Action) -> str:
        help_text = action.help or ""
        if isinstance(action, argparse.BooleanOptionalAction):
            default = action.option_strings[0] if action.default else None
        elif action.nargs == 0 or action.default in (None, argparse.SUPPRESS) or not action.option_strings:
            default = None
        else:
            default = written(action.default)
        if default is None or "(default:" in help_text:
            return help_text
        return f"{help_text} (default: {default.replace('%', '%%')})"


# --- names ---------------------------------------------------------------------------------------------

def name_option(what: str, names: Sequence[str], *, short: Callable[[str], str] | None = None,
                several: bool = False, also: Sequence[str] = ()) -> Callable[[str], str]:
    """Reads one of `names` (or of `also`, such as 'all') whatever its case and spacing. `short`
    gives a shorter name each may be typed as. `what` names one of them ("a table"). An unknown name
    is answered with the names it begins, or else the closest ones."""
    typed_as: dict[str, str] = {}
    for name in (*also, *names):
        typed_as.setdefault(_key(name), name)
        if short is not None and name in names:
            typed_as.setdefault(_key(short(name)), name)

    def parse(text: str) -> str:
        if (found := typed_as.get(_key(text))) is not None:
            return found
        if "," in text and all(_key(part) in typed_as for part in text.split(",")):
            apart = " ".join(shlex.quote(typed_as[_key(part)]) for part in text.split(","))
            form = (f"give them apart, separated by spaces: {apart}" if several
                    else f"give one (the backtest compares several, separated by spaces: {apart})")
            raise argparse.ArgumentTypeError(f"{text!r} is a list of names: {form}")
        began = [key for key in typed_as if _key(text) and key.startswith(_key(text))]
        close = list(dict.fromkeys(typed_as[key] for key in began or closest(_key(text), list(typed_as))))[:3]
        choices = f"did you mean {' or '.join(map(repr, close))}?" if close else f"the choices are {quoted(names)}"
        raise argparse.ArgumentTypeError(f"{text!r} is not {what}; {choices}")

    return parse


def _key(name: str) -> str:
    return " ".join(name.split()).casefold()


# --- amounts -------------------------------------------------------------------------------------------

def amount_option(*, whole_cents: bool = True, several: bool = False) -> Callable[[str], int | float]:
    """Reads an amount of money as the host's form passes it to the strategy: an int when written
    without a fraction, else a float. That value, the one played, must be finite, at least a cent, at
    most MOST, and a whole number of cents unless `whole_cents` is false. `several`: whether the
    option takes several amounts (separated by spaces), for the form an error shows."""

    def parse(text: str) -> int | float:
        value = _as_the_form_passes_it(text, several)
        if value < CENT:
            raise argparse.ArgumentTypeError(f"{text!r} is less than a cent (0.01), the least an amount can be"
                                             if _typed_positive(text) else f"{text!r} is not a positive amount")
        if value > MOST:
            raise argparse.ArgumentTypeError(f"{text!r} is more than {MOST:,}, the most an amount can be")
        if whole_cents and round(value, 2) != value:
            raise argparse.ArgumentTypeError(f"{text!r} is not a whole number of cents: give at most two decimals, "
                                             f"e.g. {round(value, 2)}")
        return value

    return parse


def _as_the_form_passes_it(text: str, several: bool) -> int | float:
    try:
        # Digits 0 to 9 only, as whole numbers are written: float() would also take `1_0` and other scripts' digits.
        value = float(text) if text.isascii() and "_" not in text else math.nan
    except ValueError:
        value = math.nan
    if math.isnan(value):
        raise argparse.ArgumentTypeError(f"{text!r} is not an amount: {_amount_form(text, several)}")
    digits = text.strip()
    if re.fullmatch(r"\d+", digits) and value <= MOST:  # so the text int() reads is short
        return int(digits.lstrip("0") or "0")
    return value


def amount_text(value: int | float) -> str:
    """An amount in plain decimals, as a person writes money: 1e9 is 1000000000 and 2.50 is 2.5, never
    1000000000.0 nor 1e+09."""
    if isinstance(value, int):
        return str(value)
    shown = format(Decimal(repr(value)), "f")
    return shown.rstrip("0").rstrip(".") if "." in shown else shown


def _typed_positive(text: str) -> bool:
    """Whether the text names a positive number, however small (1e-400 is one, though no float holds it)."""
    try:
        return Decimal(text) > 0
    except InvalidOperation:
        return False


def _amount_form(text: str, several: bool) -> str:
    """The form that works, for what the text looks like."""
    parts = [part.strip() for part in text.split(",")]
    if len(parts) > 1 and all(_is_number(part) for part in parts):
        if len(parts) == 2 and "." not in text and len(parts[1]) == 3:
            return f"thousands take no separator ({''.join(parts)})"
        spaced = " ".join(parts)
        listed = (f"several amounts are separated by spaces ({spaced})" if several
                  else f"give one amount (the backtest compares several, separated by spaces: {spaced})")
        return f"cents follow a point ({'.'.join(parts)}); {listed}" if len(parts) == 2 and "." not in text else listed
    if text.strip().endswith("%"):
        return "give the money itself in the table's currency, e.g. 30 or 2.5, not a percentage"
    return "write it in digits, with cents after a point, e.g. 30 or 2.5"


def _is_number(text: str) -> bool:
    try:
        return not math.isnan(float(text))
    except ValueError:
        return False


# --- whole numbers -------------------------------------------------------------------------------------

# Every whole number on the command line is written in the digits 0 to 9 alone: no sign, no underscore
# (which the interpreter's int() takes, `1_000`), no other script's digits.
WHOLE_NUMBER = re.compile(r"[0-9]+")
SEED_MOST = 10**18 - 1  # seeds any table and generator alike; eighteen digits are plenty


def whole_number_option(least: int, most: int, what: str = "a whole number") -> Callable[[str], int]:
    """Reads a whole number from `least` to `most`, written in digits (surrounding spaces allowed). A
    number of thousands of digits is refused by its length: it is never converted, and never quoted whole.
    `what` names the number ("a whole number of spins")."""
    most_digits = len(str(most))

    def parse(text: str) -> int:
        digits = text.strip()
        value = None
        if WHOLE_NUMBER.fullmatch(digits):
            significant = digits.lstrip("0") or "0"
            value = int(significant) if len(significant) <= most_digits else None
            if value is not None and least <= value <= most:
                return value
        raise argparse.ArgumentTypeError(f"{shortened(text)} is not {what} from {least:,} up to {most:,}"
                                         + ("" if value is not None or WHOLE_NUMBER.fullmatch(digits)
                                            else ": write it in the digits 0 to 9 alone"))

    return parse


def shortened(text: str, shown: int = 20) -> str:
    """The text as typed, quoted; a long one by its start and its length."""
    return repr(text) if len(text) <= shown else f"{text[:shown]!r}... ({len(text):,} characters)"


WAIT_MOST = 100  # far beyond the longest wait within reason, which start_signal works out
wait_option = whole_number_option(0, WAIT_MOST, "a whole number of spins")
seed_option = whole_number_option(0, SEED_MOST)


def chips_option(text: str) -> tuple:
    """A set of chip values written with commas ("0.5,1,5"), in the order of their values: a chip
    set is a set, so its order and any value given twice change nothing."""
    chips: dict[int | float, int | float] = {}
    for part in text.split(","):
        try:
            chip = _chip(part)
        except argparse.ArgumentTypeError as error:
            raise argparse.ArgumentTypeError(f"the chips {text!r}: {error}; write chip values separated by "
                                             "commas, e.g. 0.5,1,5") from None
        chips.setdefault(chip, chip)
    return tuple(sorted(chips))


_chip = amount_option()


class ChipSets(argparse.Action):
    """Several chip sets, separated by spaces. Sets of a single chip each are what a person gets who
    spaces the chips of one set: that is refused with the form of one set."""

    def __call__(self, parser, namespace, values, option_string=None) -> None:
        if len(values) > 1 and all(len(chips) == 1 for chips in values):
            one_set = ",".join(written(chips[0]) for chips in values)
            parser.error(f"argument {option_string}: {' '.join(written(chips[0]) for chips in values)} would be "
                         f"{len(values)} tables of one chip each; for one table with these chips write "
                         f"{option_string} {one_set} (commas join the chips of a set, spaces separate sets)")
        setattr(namespace, self.dest, values)


def folder_option(text: str) -> Path:
    """A folder to write into: an empty name would quietly mean the current folder."""
    if not text.strip():
        raise argparse.ArgumentTypeError(f"{text!r} names no folder: give one, e.g. runs (or . for this folder)")
    return Path(text)


def file_option(text: str) -> Path:
    if not text.strip():
        raise argparse.ArgumentTypeError(f"{text!r} names no file")
    return Path(text)
