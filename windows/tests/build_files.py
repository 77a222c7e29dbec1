"""Where `make cross-windows` leaves the Windows build, and how a program under wine names a file."""

import re
import subprocess
from collections.abc import Callable
from pathlib import Path, PureWindowsPath

import pytest

REPOSITORY = Path(__file__).resolve().parents[2]
BUILD = REPOSITORY / "build" / "windows"
INTERPRETER_DLL = "python312.dll"

# Runs a program of the build under wine with the arguments given (the run_under_wine fixture).
WineRunner = Callable[..., subprocess.CompletedProcess[str]]


def module_names() -> list[str]:
    """Every module CMakeLists.txt adds, the test modules included."""
    return re.findall(r"quorvane_add_module\((\w+)", (REPOSITORY / "CMakeLists.txt").read_text())


def module_file(name: str) -> Path:
    return built(BUILD / "modules" / f"{name}.cp312-win_amd64.pyd")


def built(path: Path) -> Path:
    if not path.exists():
        pytest.fail(f"{path} is missing: `make cross-windows` builds it")
    return path


def windows_path(path: Path) -> str:
    """`path` as a Windows program under wine names it: drive Z: is this machine's root."""
    return str(PureWindowsPath("Z:/", *path.resolve().parts[1:]))
