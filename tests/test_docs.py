"""The README and the pages of docs/ link only to what is there: every relative link names a file that
exists and, with an anchor, a heading of that file, by the anchor GitHub gives the heading.

Links in code (fenced blocks and `code spans`) are text, not links, and so are lines starting with # in a
fenced block. Links to other sites are not followed."""

import re
from collections import Counter
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[1]

FENCE = re.compile(r"^ {0,3}(```|~~~)")
HEADING = re.compile(r"^ {0,3}#{1,6}[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
CODE_SPAN = re.compile(r"(`+).+?\1")
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
OTHER_SITE = re.compile(r"^[a-z][a-z0-9+.-]*:", re.IGNORECASE)


def prose_lines(text: str) -> list[tuple[int, str]]:
    """The numbered lines outside fenced code blocks."""
    lines, fenced = [], None
    for number, line in enumerate(text.splitlines(), 1):
        if fence := FENCE.match(line):
            fenced = fence.group(1) if fenced is None else (None if line.lstrip().startswith(fenced) else fenced)
        elif fenced is None:
            lines.append((number, line))
    return lines


def heading_text(markdown: str) -> str:
    """A heading as it reads: links by their text, code without its backticks, emphasis without its marks."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    text = re.sub(r"(`+)(.+?)\1", r"\2", text)
    return re.sub(r"(\*\*|__|\*|_)(?=\S)(.+?)(?<=\S)\1", r"\2", text)


def anchors(text: str) -> set[str]:
    """The anchor of every heading, as GitHub makes it: lowercased, every character but a letter, a digit, a
    space, a hyphen or an underscore dropped, spaces made hyphens; a repeated one gets -1, -2, ..."""
    found, seen = set(), Counter()
    for _, line in prose_lines(text):
        if heading := HEADING.match(line):
            slug = re.sub(r"[^\w\- ]", "", heading_text(heading.group(1)).strip().lower()).replace(" ", "-")
            found.add(f"{slug}-{seen[slug]}" if seen[slug] else slug)
            seen[slug] += 1
    return found


def broken_links(page: Path) -> list[str]:
    """Every relative link of the page that leads nowhere, as `line: target (why)`."""
    text = page.read_text(encoding="utf-8")
    broken = []
    for number, line in prose_lines(text):
        for target in LINK.findall(CODE_SPAN.sub("", line)):
            if not target or OTHER_SITE.match(target):
                continue
            path, _, anchor = target.partition("#")
            linked = (page.parent / path).resolve() if path else page
            if not linked.exists():
                broken.append(f"{number}: {target} (no such file)")
            elif anchor and (linked.suffix != ".md" or anchor not in anchors(linked.read_text(encoding="utf-8"))):
                broken.append(f"{number}: {target} (no such heading)")
    return broken


def documents() -> list[Path]:
    return [REPOSITORY / "README.md", *sorted((REPOSITORY / "docs").glob("*.md"))]


def test_every_link_of_the_readme_and_the_docs_resolves():
    if not (REPOSITORY / "README.md").exists():  # a wheel's tests run from a folder holding tests/ and the tools only
        pytest.skip("the README and docs/ are not beside these tests")
    assert {page.relative_to(REPOSITORY).as_posix(): broken_links(page) for page in documents()} == {
        page.relative_to(REPOSITORY).as_posix(): [] for page in documents()}


@pytest.mark.parametrize("heading, anchor", [
    ("## The backtest", "the-backtest"),
    ("### The estimators' wheel", "the-estimators-wheel"),
    ("## Installing the strategy into the host's interface", "installing-the-strategy-into-the-hosts-interface"),
    ("## What the report gives, and how", "what-the-report-gives-and-how"),
    ("## `simulated_host/` and **its** [table](simulated-host.md)", "simulated_host-and-its-table"),
    ("## Coming back — 100 times ##", "coming-back--100-times"),
    ("#### Ünïcode Réel", "ünïcode-réel"),
])
def test_a_heading_gets_the_anchor_github_gives_it(heading, anchor):
    assert anchors(heading + "\n") == {anchor}


@pytest.mark.parametrize("link, broken", [
    ("[the backtest](backtest.md)", []),
    ("[its options](backtest.md#options)", []),
    ("[the second options](backtest.md#options-1)", []),
    ("[a chart](chart.png)", []),
    ("![a chart](chart.png)", []),
    ("[here](#on-this-page)", []),
    ("[the README](../README.md#commands)", []),
    ("[a folder](../simulated_host)", []),
    ("[the wheel](https://cibuildwheel.pypa.io)", []),
    ("`[not a link](nowhere.md)`", []),
    ("[missing](missing.md)", ["3: missing.md (no such file)"]),
    ("[missing](missing.md#options)", ["3: missing.md#options (no such file)"]),
    ("[a third options](backtest.md#options-2)", ["3: backtest.md#options-2 (no such heading)"]),
    ("[from a code block](backtest.md#not-a-heading)", ["3: backtest.md#not-a-heading (no such heading)"]),
    ("[not here](#elsewhere)", ["3: #elsewhere (no such heading)"]),
    ("[a chart's heading](chart.png#top)", ["3: chart.png#top (no such heading)"]),
], ids=["a page", "a heading", "a repeated heading", "a file", "an image", "this page's heading", "out of docs/",
        "a folder", "another site", "code", "no file", "no file, with a heading", "a heading repeated too few times",
        "a code block's line", "no heading here", "a heading of a picture"])
def test_a_link_that_leads_nowhere_is_found(tmp_path, link, broken):
    (tmp_path / "README.md").write_text("# Quorvane\n\n## Commands\n")
    (tmp_path / "simulated_host").mkdir()
    docs = tmp_path / "docs"
    docs.mkdir()
    (docs / "chart.png").write_bytes(b"\x89PNG")
    (docs / "backtest.md").write_text("# The backtest\n\n## Options\n\n```sh\n# not a heading\n```\n\n## Options\n")
    page = docs / "page.md"
    page.write_text(f"# On this page\n\n{link}\n\n```\n[in a code block](nowhere.md)\n```\n")
    assert broken_links(page) == broken
