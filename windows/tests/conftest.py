"""The Windows build's files, and wine to run its programs."""

import os
import shutil
import subprocess
from collections.abc import Iterator
from pathlib import Path

import pytest
from build_files import BUILD, WineRunner, built, module_names

WINE_FOLDER = "/usr/lib/wine"  # where Debian's wine64 package puts wine64 and wineserver


@pytest.fixture(params=module_names())
def module_name(request: pytest.FixtureRequest) -> str:
    return request.param


@pytest.fixture(scope="session")
def stand_in_python() -> Path:
    return built(BUILD / "python" / "python312.dll")


def wine_program(name: str) -> str:
    found = shutil.which(name, path=os.pathsep.join([os.environ.get("PATH", ""), WINE_FOLDER]))
    if found is None:
        pytest.fail(f"{name} is missing: `make cross-windows` installs Debian's wine64")
    return found


@pytest.fixture(scope="session")
def run_under_wine() -> Iterator[WineRunner]:
    """Runs a program of the build under wine, in a wine prefix of the build's own (made on first use);
    the wine server that starts is ended when the checks are done."""
    environment = os.environ | {
        "WINEPREFIX": str(BUILD / "wine"),
        "WINEDEBUG": "-all",
        # A new prefix would offer to install wine's .NET and HTML engines: nothing here needs them.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
    }
    environment.pop("DISPLAY", None)
    wine = wine_program("wine64")

    def run(program: Path, *arguments: str) -> subprocess.CompletedProcess[str]:
        return subprocess.run(
            [wine, str(built(program)), *arguments], env=environment, capture_output=True, text=True, timeout=300
        )

    yield run
    subprocess.run([wine_program("wineserver"), "-k"], env=environment, check=False)
