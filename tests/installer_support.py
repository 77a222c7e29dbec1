"""What the installer's tests share: the stand-in interface files, the expected results, and a fresh
interpreter that imports the installer (it does its work on import, once per process)."""

import importlib.util
import json
import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

MODULE = "Add_strategy_Quorvane"
INTERFACE_FILES = ("index.html", "scripts.js")
STAND_IN_UI = Path(__file__).parent.parent / "simulated_host" / "ui"
EXPECTED = Path(__file__).parent / "installer_expected"
BLOCK_FILES = {"code1": "code1.html", "code2": "code2.html", "code3": "code3.js", "code4": "code4.js"}
# The host's lines the blocks go next to.
ANCHORS = (
    '<option value="Brassveil">Brassveil</option> ',
    " " * 40 + '<input type="number" id="nerivo_center_input" name="nerivo_center" placeholder="Your lucky number"'
    ' min="1" max="36">',
    "toggleQuadrelOptions();",
    'nerivoInput.value = "";',
)


def built_module() -> Path:
    """The module file as installed, found without importing it (importing it installs)."""
    return Path(importlib.util.find_spec(MODULE).origin)


def copy_interface(folder: Path) -> Path:
    folder.mkdir(parents=True, exist_ok=True)
    for name in INTERFACE_FILES:
        shutil.copyfile(STAND_IN_UI / name, folder / name)
    return folder


def installer_in_this_process(bundle: Path):
    """The module imported into this process, the first time with a copy of the stand-in interface
    in `bundle` to patch (the folder the host's bundle would unpack to); later calls return it."""
    if MODULE not in sys.modules:
        sys._MEIPASS = str(copy_interface(bundle))
        try:
            __import__(MODULE)
        finally:
            del sys._MEIPASS
    return sys.modules[MODULE]


def block(name: str) -> str:
    return (EXPECTED / BLOCK_FILES[name]).read_bytes().decode()


def written(text: str) -> bytes:
    """`text` as the installer writes it: every line end the platform's."""
    return text.replace("\n", os.linesep).encode()


def expected_file(name: str) -> str:
    return (EXPECTED / name).read_bytes().decode()


def import_installer(work: Path, *, path_entry: Path | str | None = None, bundle: str | None = None,
                     then: str = "") -> tuple[subprocess.CompletedProcess, dict]:
    """Imports the installer in a fresh interpreter, with `sys._MEIPASS` set to `bundle` when given and
    `path_entry` first on the module path, then runs `then`. Returns the process (its stdout is what the
    installer printed) and the module's attributes as the process saw them."""
    report = work / "report.json"
    entry = None if path_entry is None else str(path_entry)
    code = textwrap.dedent(f"""
        import json, sys
        if {bundle!r} is not None:
            sys._MEIPASS = {bundle!r}
        if {entry!r} is not None:
            sys.path.insert(0, {entry!r})
        import {MODULE} as installer
        attributes = {{name: value if isinstance(value, str) else None
                       for name, value in vars(installer).items() if not name.startswith("__")}}
        attributes["__file__"] = installer.__file__
    """) + textwrap.dedent(then) + textwrap.dedent(f"""
        with open({str(report)!r}, "w") as file:
            json.dump(attributes, file)
    """)
    outcome = subprocess.run([sys.executable, "-c", code], cwd=work, capture_output=True, text=True, check=False)
    attributes = json.loads(report.read_text()) if outcome.returncode == 0 else {}
    return outcome, attributes
