"""What a person types on the command lines of the backtest and the demo: each mistake is one line
naming the option, what is wrong and the form that works, then a pointer to --help; names match
in any case; lists are read as the person means them, or refused with the form that works; amounts
are checked as the value the strategy will be handed.
"""

import os
import subprocess
import sys

import pytest

from conftest import SIMULATED_HOST, load_backtest

load_backtest()
import demo  # noqa: E402
from backtest import command  # noqa: E402

ENVIRONMENT = {**os.environ, "PYTHONPATH": str(SIMULATED_HOST), "MPLBACKEND": "Agg"}
PARSE = {"backtest": command.parse, "demo": demo.parse_options}


def pointer(tool):
    return f"{tool}: see '{tool} --help' for every option and the form of its values"


@pytest.mark.parametrize("tool, typed, line", [
    # Names: the closest ones are suggested, and only those close to the best.
    ("backtest", ["--table", "Auto Roulete"], "argument --table: 'Auto Roulete' is not a table; did you mean "
                                              "'Auto Roulette'?"),
    ("demo", ["--table", "Auto Roulete"], "argument --table: 'Auto Roulete' is not a table; did you mean "
                                          "'Auto Roulette'?"),
    ("backtest", ["--casino", "kelmora"], "argument --casino: 'kelmora' is not a casino; did you mean 'Kelmora Live'?"),
    ("demo", ["--even-bet", "color"], "argument --even-bet: 'color' is not an even-money option; did you mean "
                                      "'Zephrant FTW Color'?"),
    ("backtest", ["--dozen-bet", "Plage"], "argument --dozen-bet: 'Plage' is not a dozen option; did you mean "
                                           "'Zephrant Plague'?"),
    ("backtest", ["--rank-by", "hours"], "argument --rank-by: 'hours' is not a ranking; did you mean 'hour'?"),
    ("demo", ["--even-bet", "any"], "argument --even-bet: 'any' is not an even-money option; did you mean "
                                    "'Zephrant Any Even Bet'?"),
    ("backtest", ["--table", "auto"], "argument --table: 'auto' is not a table; did you mean 'Auto Roulette' or "
                                      "'Auto French Roulette'?"),
    ("demo", ["--casino", "Nowhere"], "argument --casino: 'Nowhere' is not a casino; the choices are 'Kelmora Live', "
                                      "'Stake_us'"),
    ("backtest", ["--tabel", "Auto Roulette"], "--tabel is not an option; did you mean --table?"),
    ("demo", ["--seeds", "3"], "--seeds is not an option; did you mean --seed?"),
    # A list typed in one value, or several values where one is taken.
    ("backtest", ["--even-bet", "Zephrant Red,Zephrant Black"],
     "argument --even-bet: 'Zephrant Red,Zephrant Black' is a list of names: give them apart, separated by spaces: "
     "'Zephrant Red' 'Zephrant Black'"),
    ("demo", ["--even-bet", "red,black"], "argument --even-bet: 'red,black' is a list of names: give one (the backtest "
                                          "compares several, separated by spaces: 'Zephrant Red' 'Zephrant Black')"),
    ("backtest", ["--base-unit", "0.5,1"], "argument --base-unit: '0.5,1' is not an amount: several amounts are "
                                           "separated by spaces (0.5 1)"),
    ("demo", ["--base-unit", "0.5,1"], "argument --base-unit: '0.5,1' is not an amount: give one amount (the backtest "
                                       "compares several, separated by spaces: 0.5 1)"),
    ("backtest", ["--balance", "2,5"], "argument --balance: '2,5' is not an amount: cents follow a point (2.5); "
                                       "several amounts are separated by spaces (2 5)"),
    ("demo", ["--balance", "5,000"], "argument --balance: '5,000' is not an amount: thousands take no separator "
                                     "(5000)"),
    ("demo", ["--base-unit", "1", "2"], "argument --base-unit: one value, not 1 2: the demo plays one value of each "
                                        "setting (the backtest compares several)"),
    ("backtest", ["--sessions", "10", "20"], "argument --sessions: one value, not 10 20: it takes one value"),
    # Chips: commas join the chips of a set, spaces separate sets.
    ("backtest", ["--chips", "1", "2", "5"], "argument --chips: 1 2 5 would be 3 tables of one chip each; for one "
                                             "table with these chips write --chips 1,2,5 (commas join the chips of a "
                                             "set, spaces separate sets)"),
    ("demo", ["--chips", "1", "2", "5"], "argument --chips: one value, not 1 2 5: the chips of one table are joined "
                                         "by commas, e.g. --chips 1,2,5"),
    ("demo", ["--chips", "0.5,,1"], "argument --chips: the chips '0.5,,1': '' is not an amount: write it in digits, "
                                    "with cents after a point, e.g. 30 or 2.5; write chip values separated by commas, "
                                    "e.g. 0.5,1,5"),
    # Amounts: what is not money, and money no table holds, checked on the value the strategy would get.
    ("backtest", ["--goal", "30%"], "argument --goal: '30%' is not an amount: give the money itself in the table's "
                                    "currency, e.g. 30 or 2.5, not a percentage"),
    ("backtest", ["--balance", "1e400"], "argument --balance: '1e400' is more than 1,000,000,000, the most an amount "
                                         "can be"),
    ("demo", ["--balance", "1e400"], "argument --balance: '1e400' is more than 1,000,000,000, the most an amount can "
                                     "be"),
    ("backtest", ["--balance", "1" * 5000], f"argument --balance: '{'1' * 5000}' is more than 1,000,000,000, the most "
                                            "an amount can be"),
    ("backtest", ["--even-money-limit", "1e400"], "argument --even-money-limit: '1e400' is more than 1,000,000,000, "
                                                  "the most an amount can be"),
    ("backtest", ["--even-money-limit", "1e-400"], "argument --even-money-limit: '1e-400' is less than a cent (0.01), "
                                                   "the least an amount can be"),
    ("backtest", ["--goal", "1e-400"], "argument --goal: '1e-400' is less than a cent (0.01), the least an amount can "
                                       "be"),
    ("demo", ["--goal", "0.001"], "argument --goal: '0.001' is less than a cent (0.01), the least an amount can be"),
    ("backtest", ["--dozen-limit", "-20"], "argument --dozen-limit: '-20' is not a positive amount"),
    ("demo", ["--loss-limit", "inf"], "argument --loss-limit: 'inf' is more than 1,000,000,000, the most an amount "
                                      "can be"),
    ("demo", ["--loss-limit", "2.555"], "argument --loss-limit: '2.555' is not a whole number of cents: give at most "
                                        "two decimals, e.g. 2.56"),
    ("backtest", ["--base-unit", "0.004"], "argument --base-unit: '0.004' is less than a cent (0.01), the least an "
                                           "amount can be"),
    # Whole numbers: digits 0 to 9 alone, for every option alike, and one short line however long the number.
    ("backtest", ["--sessions", "1" * 5000], "argument --sessions: '11111111111111111111'... (5,000 characters) is "
                                             "not a whole number from 1 up to 1,000,000,000"),
    ("backtest", ["--workers", "1" * 5000], "argument --workers: '11111111111111111111'... (5,000 characters) is not "
                                            "a whole number from 1 up to 10,000"),
    ("demo", ["--wait", "1" * 5000], "argument --wait: '11111111111111111111'... (5,000 characters) is not a whole "
                                     "number of spins from 0 up to 100"),
    ("demo", ["--seed", "1" * 5000], "argument --seed: '11111111111111111111'... (5,000 characters) is not a whole "
                                     "number from 0 up to 999,999,999,999,999,999"),
    ("backtest", ["--seed", "1_000"], "argument --seed: '1_000' is not a whole number from 0 up to "
                                      "999,999,999,999,999,999: write it in the digits 0 to 9 alone"),
    ("backtest", ["--sessions", "1_000"], "argument --sessions: '1_000' is not a whole number from 1 up to "
                                          "1,000,000,000: write it in the digits 0 to 9 alone"),
    ("demo", ["--seed", "-3"], "argument --seed: '-3' is not a whole number from 0 up to 999,999,999,999,999,999: "
                               "write it in the digits 0 to 9 alone"),
    ("backtest", ["--sessions", "\u0663"], "argument --sessions: '\u0663' is not a whole number from 1 up to "
                                           "1,000,000,000: write it in the digits 0 to 9 alone"),
    ("demo", ["--base-unit", "1_0"], "argument --base-unit: '1_0' is not an amount: write it in digits, with cents "
                                     "after a point, e.g. 30 or 2.5"),
    # An empty folder or file name would quietly mean the current folder.
    ("backtest", ["--output", ""], "argument --output: '' names no folder: give one, e.g. runs (or . for this folder)"),
    ("demo", ["--output", ""], "argument --output: '' names no folder: give one, e.g. runs (or . for this folder)"),
    ("backtest", ["--spins", " "], "argument --spins: ' ' names no file"),
])
def test_a_mistake_is_one_line_naming_the_option_and_the_form_that_works(tmp_path, capsys, tool, typed, line):
    with pytest.raises(SystemExit) as exit:
        PARSE[tool](typed)
    assert exit.value.code == 2
    assert capsys.readouterr().err.splitlines() == [f"{tool}: error: {line}", pointer(tool)]


@pytest.mark.parametrize("tool", ["backtest", "demo"])
def test_a_mistake_ends_the_tool_with_its_line_and_nothing_else(tmp_path, tool):
    entry = ["-m", "backtest"] if tool == "backtest" else [str(SIMULATED_HOST / "demo.py")]
    done = subprocess.run([sys.executable, *entry, "--output", str(tmp_path / "out"), "--table", "Auto Roulete"],
                          cwd=tmp_path, env=ENVIRONMENT, capture_output=True, text=True, timeout=120, check=False)
    assert done.returncode == 2 and done.stdout == ""
    assert done.stderr.splitlines() == [f"{tool}: error: argument --table: 'Auto Roulete' is not a table; did you "
                                        "mean 'Auto Roulette'?", pointer(tool)]
    assert not (tmp_path / "out").exists()


def settings_of(tool, typed):
    """Each setting as the tool reads it: the list of values of the backtest's combinations, or the demo's one."""
    parsed = PARSE[tool](typed)
    if tool == "demo":
        return lambda name: getattr(parsed, name)
    return lambda name: list(dict.fromkeys(getattr(settings, name) for settings in parsed.combinations))


@pytest.mark.parametrize("tool, typed, name, read", [
    # Names in any case and spacing, and the options without the family's name.
    ("backtest", ["--table", "auto roulette", "FRENCH  roulette"], "table", ["Auto Roulette", "French Roulette"]),
    ("demo", ["--table", "auto roulette"], "table", "Auto Roulette"),
    ("demo", ["--casino", "stake_us", "--table", "instant roulette"], "casino", "Stake_us"),
    ("backtest", ["--even-bet", "Red", "ftw color"], "even_bet", ["Zephrant Red", "Zephrant FTW Color"]),
    ("demo", ["--even-bet", "Red"], "even_bet", "Zephrant Red"),
    ("demo", ["--dozen-bet", "plague"], "dozen_bet", "Zephrant Plague"),
    ("backtest", ["--even-bet", "ALL", "--wait", "0"], "even_bet",
     ["Zephrant Red", "Zephrant Black", "Zephrant Even", "Zephrant Odd", "Zephrant Low", "Zephrant High",
      "Zephrant FTW Color", "Zephrant FTW Parity", "Zephrant FTW Range", "Zephrant Any Even Bet"]),
    ("backtest", ["--dozen-bet", "All"], "dozen_bet", ["Zephrant FTW dozens", "Zephrant Plague"]),
    # A chip set is a set: order and a chip given twice change nothing, and it is kept in order of value.
    ("backtest", ["--chips", "1,2", "2,1", "2,1,1.0"], "chips", [(1, 2)]),
    ("backtest", ["--chips", "5,0.5,1", "1,2"], "chips", [(0.5, 1, 5), (1, 2)]),
    ("demo", ["--chips", "25,0.1,1"], "chips", (0.1, 1, 25)),
    ("backtest", ["--chips", "1"], "chips", [(1,)]),  # one table with one chip is one set
    # Amounts as the host's form hands them over: an int without a fraction, else a float.
    # A base unit may hold a fraction of a cent: each stake the strategy makes of it is rounded to the cent.
    ("backtest", ["--base-unit", "1", "0.5", "2.50", "0.025", "--chips", "0.01,0.05,1"], "base_unit",
     [1, 0.5, 2.5, 0.025]),
    ("demo", ["--balance", "1000000000", "--loss-limit", "300"], "balance", 1_000_000_000),
    ("demo", ["--goal", "0.01"], "goal", 0.01),
    ("backtest", ["--even-money-limit", "0005000"], "even_money_limit", [5000]),
])
def test_what_a_person_means_is_what_plays(tool, typed, name, read):
    found = settings_of(tool, typed)(name)
    assert found == read
    # The strategy gets the host's types: an int stays an int.
    assert [type(value) for value in (found if tool == "backtest" else [found])] == \
        [type(value) for value in (read if tool == "backtest" else [read])]


@pytest.mark.parametrize("tool, shown, hidden", [
    ("backtest", ["(default: 'Kelmora Live')", "(default: 0.1,0.2,0.5,1,2,5,10,25)", "(default: 'Zephrant Red')",
                  "(default: 0)", "(default: backtest-output)", "(default: session)"],
     ["['", "[0", "(0.1, 0.2", "PosixPath"]),
    ("demo", ["(default: 'Auto Roulette')", "(default: 0.1,0.2,0.5,1,2,5,10,25)", "(default: --live-stats)",
              "(default: demo-output)", "(default: 300)"],
     ["['", "(0.1, 0.2", "PosixPath", "(default: False)", "(default: True)"]),
])
def test_help_shows_the_defaults_as_a_person_types_them(capsys, tool, shown, hidden):
    with pytest.raises(SystemExit):
        PARSE[tool](["--help"])
    text = " ".join(capsys.readouterr().out.split())
    assert all(default in text for default in shown)
    assert not [python for python in hidden if python in text]


def test_help_says_a_default_once_where_its_help_says_it_in_words(capsys):
    with pytest.raises(SystemExit):
        command.parse(["--help"])
    text = " ".join(capsys.readouterr().out.split())
    assert (f"worker processes (default: one per core, {command.every_core()} here; more than the usable cores, "
            "which as many keep busy, are capped to them) --scheduler") in text


@pytest.mark.parametrize("value, shown", [(1e9, "1000000000"), (1_000_000_000, "1000000000"), (2.5, "2.5"),
                                          (0.025, "0.025"), (100.0, "100"), (0.01, "0.01"), (30, "30")])
def test_amounts_are_shown_in_plain_decimals(value, shown):
    settings = command.Settings(base_unit=value, balance=value, goal=value, loss_limit=value, chips=(value,))
    assert f"base unit {shown}, balance {shown}, goal {shown}, loss limit {shown}; chips {shown}," in \
        command.describe(settings)
