"""Debian's chromium in headless mode, driven through its chromium-driver by selenium, for the tests
of pages in a real browser (the installed interface page, the backtest's report)."""

import contextlib
import os
import shutil
from collections.abc import Iterator

import pytest

# The sanitizer run preloads its runtime into every child process; a browser must not inherit it.
SANITIZER_VARIABLES = ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "PYTHONMALLOC")


def browser_or_skip() -> tuple[str, str]:
    """Chromium and its driver. Missing, the test skips, except in continuous integration where it fails."""
    chromium, driver = shutil.which("chromium"), shutil.which("chromedriver")
    try:
        import selenium  # noqa: F401
    except ImportError:
        selenium = None
    packages = [name for name, found in (("chromium", chromium), ("chromium-driver", driver)) if found is None]
    install = [f"apt-get install {' '.join(packages)} (as root; make test does it when run as root)"
               ] if packages else []
    if selenium is None:
        install.append("pip install -r requirements-dev.txt")
    if install:
        missing = [*packages, *(["selenium"] if selenium is None else [])]
        reason = (f"no {', '.join(missing)} found: the page is tested in Debian's chromium, driven through its "
                  f"chromium-driver by selenium; install with: {'; '.join(install)}")
        if os.environ.get("CI") == "true":
            pytest.fail(reason)
        pytest.skip(reason)
    return chromium, driver


@contextlib.contextmanager
def headless_chromium(logs: tuple[str, ...] = ("browser",)) -> Iterator:
    """A driven headless chromium keeping the given logs ("browser": the console; "performance": the
    network events), quit on leaving."""
    chromium, driver_path = browser_or_skip()
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {log: "ALL" for log in logs})
    clean_environment = {name: value for name, value in os.environ.items() if name not in SANITIZER_VARIABLES}
    driver = webdriver.Chrome(options=options, service=Service(driver_path, env=clean_environment))
    try:
        yield driver
    finally:
        driver.quit()
