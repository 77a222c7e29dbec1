"""What a set of Windows objects imports from python312.dll, written two ways: as the module
definition file dlltool makes their import library from, and as the source of a stand-in
python312.dll that exports exactly those symbols.

An object refers to every symbol it imports from a DLL as `__imp_<name>` (the headers declare the
interpreter's functions and data __declspec(dllimport)); the interpreter's symbols are the ones
named `Py...` or `_Py...`. The headers tell data from functions: they declare data with
PyAPI_DATA. In the stand-in, a function is a stub that reports its call and stops the process,
and data is zero-filled memory; the functions stand_in/python.cpp defines are left out.
"""

import argparse
import re
import subprocess
from pathlib import Path

IMPORT_PREFIX = "__imp_"
INTERPRETER_SYMBOL = re.compile(r"_?Py\w+")
DATA_DECLARATION = re.compile(r"PyAPI_DATA\([^)]*\)[\s*(]*([A-Za-z_]\w*)")
DEFINED_BY_THE_STAND_IN = frozenset({"PyModuleDef_Init"})


def imported_symbols(nm: str, objects: list[Path]) -> list[str]:
    """The interpreter's symbols that `objects` import, sorted."""
    listing = subprocess.run(
        [nm, "--undefined-only", "--just-symbols", *map(str, objects)], check=True, capture_output=True, text=True
    ).stdout
    symbols = {
        line.removeprefix(IMPORT_PREFIX)
        for line in listing.split()
        if line.startswith(IMPORT_PREFIX) and INTERPRETER_SYMBOL.fullmatch(line.removeprefix(IMPORT_PREFIX))
    }
    return sorted(symbols)


def data_symbols(headers: Path) -> frozenset[str]:
    """Every name the headers declare as the interpreter's data."""
    return frozenset(
        name for header in headers.rglob("*.h") for name in DATA_DECLARATION.findall(header.read_text())
    )


def definition(symbols: list[str], data: frozenset[str]) -> str:
    exports = "".join(f"    {name}{' DATA' if name in data else ''}\n" for name in symbols)
    return (
        "; python312.dll as the modules use it, found in their objects by windows/python_imports.py.\n"
        f"LIBRARY python312.dll\nEXPORTS\n{exports}"
    )


def stand_in(symbols: list[str], data: frozenset[str]) -> str:
    exports = "".join(
        f"__declspec(dllexport) quorvane::stand_in::data_block {name};\n"
        if name in data
        else f'__declspec(dllexport) void {name}() {{ quorvane::stand_in::unexpected_call("{name}"); }}\n'
        for name in symbols
        if name not in DEFINED_BY_THE_STAND_IN
    )
    return (
        "// The stand-in python312.dll's exports beside those of windows/stand_in/python.cpp, written by\n"
        "// windows/python_imports.py from what the modules import.\n"
        '#include "unexpected_call.hpp"\n\n'
        f'extern "C" {{\n{exports}}}\n'
    )


def write_if_changed(path: Path, text: str) -> None:
    """Writes `text` unless `path` holds it already, so that what depends on it is not rebuilt."""
    if not path.exists() or path.read_text() != text:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--nm", required=True, help="the target's nm")
    parser.add_argument("--headers", required=True, type=Path, help="CPython's include folder")
    parser.add_argument("--definition", required=True, type=Path, help="the module definition file to write")
    parser.add_argument("--stand-in", required=True, type=Path, help="the stand-in's source to write")
    parser.add_argument("objects", nargs="+", type=Path)
    arguments = parser.parse_args()

    symbols = imported_symbols(arguments.nm, arguments.objects)
    data = data_symbols(arguments.headers)
    write_if_changed(arguments.definition, definition(symbols, data))
    write_if_changed(arguments.stand_in, stand_in(symbols, data))


if __name__ == "__main__":
    main()
