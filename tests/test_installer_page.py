"""The stand-in host page once the installer has patched it, driven in headless Chromium as a user would use it:
the strategy's sub-menus and the host's wait field show, hide and become required as the choices change."""

import pytest

from browser_support import headless_chromium
from installer_support import copy_interface, import_installer

TABLE = "option_menu_table"
STRATEGY = "option_menu_strategy"
EVEN_BET = "option_menu_zephrant_even_bet"
DOZEN_BET = "option_menu_zephrant_dozen_bet"
SUB_MENUS = ("zephrant_deluxe_even_bet_container", "zephrant_deluxe_dozen_bet_container")
ORDINARY_TABLE = "Stake_us - Auto Roulette"


@pytest.fixture(scope="module")
def browser():
    with headless_chromium() as driver:
        yield driver


@pytest.fixture(scope="module")
def installed_page(tmp_path_factory):
    """The stand-in page as a fresh import of the installer leaves it."""
    work = tmp_path_factory.mktemp("page")
    bundle = copy_interface(work / "ui")
    outcome, _ = import_installer(work, bundle=str(bundle))
    assert outcome.returncode == 0 and outcome.stdout == "", outcome.stdout + outcome.stderr
    return (bundle / "index.html").as_uri()


class Page:
    def __init__(self, driver):
        self.driver = driver

    def element(self, element_id):
        return self.driver.find_element("id", element_id)

    def choose(self, select_id, value):
        from selenium.webdriver.support.ui import Select

        Select(self.element(select_id)).select_by_value(value)

    def value(self, element_id):
        return self.element(element_id).get_property("value")

    def type_wait(self, text):
        field = self.element("wait")
        field.clear()
        field.send_keys(text)

    def shown(self, element_id):
        return self.element(element_id).is_displayed()

    def required(self, element_id):
        return self.driver.execute_script("return arguments[0].getAttribute('required')", self.element(element_id))

    def make_required(self, element_id):
        self.driver.execute_script("arguments[0].setAttribute('required', 'required')", self.element(element_id))

    def valid(self):
        return self.driver.execute_script("return document.getElementById('strategy_form').checkValidity()")

    def errors(self):
        return [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]


@pytest.fixture
def page(browser, installed_page):
    browser.get(installed_page)
    page = Page(browser)
    assert page.errors() == []
    yield page
    assert page.errors() == []


def test_page_holds_the_strategy_and_its_closed_sub_menus(page):
    strategies = page.driver.execute_script(
        f"return Array.from(document.getElementById('{STRATEGY}').options, option => option.value)")
    assert strategies == ["", "Quadrel", "Nerivo", "Brassveil", "Quorvane"]
    # Each container closes where it should: the host's wait field is not caught inside the dozen-bet one.
    parents = page.driver.execute_script("""return ['nerivo_center_container', 'zephrant_deluxe_even_bet_container',
        'zephrant_deluxe_dozen_bet_container', 'wait_container'].map(id => document.getElementById(id).parentElement.className)""")
    assert parents == ["strategy-settings"] * 4
    assert [page.shown(container) for container in SUB_MENUS] == [False, False]
    assert [page.value(menu) for menu in (EVEN_BET, DOZEN_BET)] == ["", ""]


@pytest.mark.parametrize("other", ["Brassveil", "Nerivo", "Quadrel"])
def test_choosing_the_strategy_shows_and_requires_its_sub_menus(page, other):
    page.choose(STRATEGY, "Quorvane")
    assert [page.shown(container) for container in SUB_MENUS] == [True, True]
    assert [page.required(menu) for menu in (EVEN_BET, DOZEN_BET)] == ["required", "required"]
    page.choose(STRATEGY, other)
    assert [page.shown(container) for container in SUB_MENUS] == [False, False]
    assert [page.required(menu) for menu in (EVEN_BET, DOZEN_BET)] == [None, None]


def test_the_host_strategies_still_work(page):
    page.choose(STRATEGY, "Nerivo")
    assert page.shown("nerivo_center_container") and page.required("nerivo_center_input") == "required"
    page.choose(STRATEGY, "Quorvane")
    assert not page.shown("nerivo_center_container")


def test_form_is_not_valid_while_a_sub_menu_shows_its_prompt(page):
    page.choose(TABLE, ORDINARY_TABLE)
    page.choose(STRATEGY, "Brassveil")
    assert page.valid()
    page.choose(STRATEGY, "Quorvane")
    assert not page.valid()
    page.choose(EVEN_BET, "Zephrant Red")
    assert not page.valid()
    page.choose(DOZEN_BET, "Zephrant Plague")
    assert page.valid()
    page.choose(STRATEGY, "Brassveil")
    page.choose(STRATEGY, "Quorvane")
    assert page.value(EVEN_BET) == "" and not page.valid()


@pytest.mark.parametrize("table", ["Stake_us - Pragmatic Roulette Classic", "Stake_us - Instant Roulette"])
def test_wait_field_is_hidden_emptied_and_optional_on_tables_without_it(page, table):
    page.choose(TABLE, ORDINARY_TABLE)
    page.choose(STRATEGY, "Quorvane")
    page.choose(EVEN_BET, "Zephrant Red")
    assert page.shown("wait_container")
    page.type_wait("4")
    page.make_required("wait")
    page.choose(TABLE, table)
    assert (page.shown("wait_container"), page.value("wait"), page.required("wait")) == (False, "", None)


@pytest.mark.parametrize("even_bet, shown", [
    ("Zephrant Red", True),
    ("Zephrant Any Even Bet", True),
    ("Zephrant Odd", True),
    ("Zephrant FTW Color", False),
    ("Zephrant FTW Range", False),
    ("Zephrant FTW Parity", False),
])
def test_wait_field_follows_the_even_bet(page, even_bet, shown):
    page.choose(TABLE, ORDINARY_TABLE)
    page.choose(STRATEGY, "Quorvane")
    assert page.shown("wait_container")  # still on the prompt
    page.choose(EVEN_BET, "Zephrant High")
    page.type_wait("3")
    page.make_required("wait")
    page.choose(EVEN_BET, even_bet)
    assert page.shown("wait_container") == shown
    assert page.value("wait") == ("3" if shown else "")
    assert page.required("wait") == "required"  # the follow bets leave it as it was


def test_another_strategy_resets_the_even_bet_and_hides_the_wait_field(page):
    page.choose(TABLE, ORDINARY_TABLE)
    page.choose(STRATEGY, "Quorvane")
    page.choose(EVEN_BET, "Zephrant Even")
    page.type_wait("2")
    page.make_required("wait")
    page.choose(STRATEGY, "Quadrel")
    assert page.value(EVEN_BET) == ""
    assert (page.shown("wait_container"), page.value("wait"), page.required("wait")) == (False, "", None)
