"""The choices of the stand-in interface's form page (`simulated_host/ui/index.html`): the tables
its table choice offers, and each select's options once the strategy is installed."""

from html.parser import HTMLParser
from pathlib import Path

STAND_IN_PAGE = Path(__file__).resolve().parent.parent / "ui" / "index.html"
TABLE_CHOICE = "option_menu_table"
# A value of the table choice is the casino and the table's name: "Stake_us - Auto Roulette".
CASINO_SEPARATOR = " - "


class FormChoices(HTMLParser):
    """The choices of a form page: each select's id with its options (value, label)."""

    def __init__(self) -> None:
        super().__init__()
        self.choices: dict[str, list[tuple[str, str]]] = {}
        self._select: str | None = None
        self._option: str | None = None

    def handle_starttag(self, tag: str, attrs: list[tuple[str, str | None]]) -> None:
        attributes = dict(attrs)
        if tag == "select":
            self._select = attributes.get("id") or ""
            self.choices[self._select] = []
        elif tag == "option" and self._select is not None:
            self._option = attributes.get("value") or ""

    def handle_data(self, data: str) -> None:
        if self._option is not None and self._select is not None:
            self.choices[self._select].append((self._option, data.strip()))
            self._option = None

    def handle_endtag(self, tag: str) -> None:
        if tag == "select":
            self._select = None


def form_choices(page: Path) -> dict[str, list[tuple[str, str]]]:
    parser = FormChoices()
    parser.feed(page.read_text(encoding="utf-8"))
    return parser.choices


def table_value(casino: str, table: str) -> str:
    """The table choice's value for a casino's table, as the form submits it."""
    return f"{casino}{CASINO_SEPARATOR}{table}"


def offered_tables(page: Path = STAND_IN_PAGE) -> dict[str, tuple[str, ...]]:
    """The tables the page's table choice offers, by casino, in the page's order."""
    tables: dict[str, list[str]] = {}
    for value, _ in form_choices(page)[TABLE_CHOICE]:
        if value:
            casino, _, table = value.partition(CASINO_SEPARATOR)
            tables.setdefault(casino, []).append(table)
    return {casino: tuple(names) for casino, names in tables.items()}
