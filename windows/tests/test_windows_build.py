"""The Windows x86-64 build `make cross-windows` made: what each module exports and imports, and
that each loads under wine beside a stand-in python312.dll and returns its module definition."""

from pathlib import Path

import pefile
from build_files import BUILD, INTERPRETER_DLL, WineRunner, module_file, module_names, windows_path

# Windows' own DLLs a module may import besides the interpreter: the kernel, and msvcrt.dll, the C
# runtime of Debian's mingw-w64, which every Windows has in System32 (docs/host.md says why it is safe
# beside the interpreter's Universal C Runtime). The compiler's own runtime DLLs (libstdc++-6,
# libgcc_s_seh-1, libwinpthread-1) are not among them: the host has none.
WINDOWS_DLLS = frozenset({"kernel32.dll", "msvcrt.dll"})
LOAD_CHECK = BUILD / "load_check.exe"


def portable_executable(path: Path) -> pefile.PE:
    directories = [pefile.DIRECTORY_ENTRY[f"IMAGE_DIRECTORY_ENTRY_{kind}"] for kind in ("EXPORT", "IMPORT")]
    executable = pefile.PE(str(path), fast_load=True)
    executable.parse_data_directories(directories=directories)
    return executable


def exports(path: Path) -> list[str]:
    executable = portable_executable(path)
    if not hasattr(executable, "DIRECTORY_ENTRY_EXPORT"):
        return []
    return [symbol.name.decode() for symbol in executable.DIRECTORY_ENTRY_EXPORT.symbols]


def imports(path: Path) -> dict[str, list[str]]:
    """The names `path` imports from each DLL, by the DLL's name in lower case."""
    executable = portable_executable(path)
    return {
        entry.dll.decode().lower(): [symbol.name.decode() for symbol in entry.imports]
        for entry in getattr(executable, "DIRECTORY_ENTRY_IMPORT", [])
    }


def test_is_a_windows_x86_64_dll(module_name: str) -> None:
    header = portable_executable(module_file(module_name)).FILE_HEADER
    assert header.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]
    assert header.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"]


def test_exports_only_its_init_function(module_name: str) -> None:
    assert exports(module_file(module_name)) == [f"PyInit_{module_name}"]


def test_imports_only_from_the_interpreter_and_windows(module_name: str) -> None:
    dlls = set(imports(module_file(module_name)))
    assert INTERPRETER_DLL in dlls
    assert dlls <= WINDOWS_DLLS | {INTERPRETER_DLL}, f"DLLs the host may lack: {dlls - WINDOWS_DLLS - {INTERPRETER_DLL}}"


def test_stand_in_exports_exactly_what_the_modules_import(stand_in_python: Path) -> None:
    imported = {symbol for name in module_names() for symbol in imports(module_file(name))[INTERPRETER_DLL]}
    assert sorted(exports(stand_in_python)) == sorted(imported)


def test_loads_and_returns_its_definition(
    module_name: str, stand_in_python: Path, run_under_wine: WineRunner
) -> None:
    loaded = run_under_wine(
        LOAD_CHECK, windows_path(stand_in_python), windows_path(module_file(module_name)), module_name
    )
    assert loaded.returncode == 0, loaded.stderr
    assert f"PyInit_{module_name} returned its definition through PyModuleDef_Init" in loaded.stdout


def test_a_module_without_its_interpreter_does_not_load(run_under_wine: WineRunner) -> None:
    # The load check's report of a missing DLL: python312.dll, never loaded, is neither beside the
    # module nor in Windows' folders.
    loaded = run_under_wine(LOAD_CHECK, "kernel32.dll", windows_path(module_file("Quorvane")), "Quorvane")
    assert loaded.returncode == 1
    assert "error 126 (it, or a DLL it imports, was not found)" in loaded.stderr


def test_a_symbol_the_interpreter_does_not_export_is_found(
    tmp_path: Path, stand_in_python: Path, run_under_wine: WineRunner
) -> None:
    # Windows refuses to load such a module; wine loads it with a stub in the symbol's place, which
    # is why the load check looks every import up again. The stand-in's last export, renamed at its
    # last letter, stays last: lookups by name rely on the names' order.
    last = portable_executable(stand_in_python).DIRECTORY_ENTRY_EXPORT.symbols[-1]
    image = bytearray(stand_in_python.read_bytes())
    image[last.name_offset + len(last.name) - 1] = ord("~")
    lacking = tmp_path / INTERPRETER_DLL
    lacking.write_bytes(image)
    symbol = last.name.decode()
    importer = next(name for name in module_names() if symbol in imports(module_file(name))[INTERPRETER_DLL])

    loaded = run_under_wine(LOAD_CHECK, windows_path(lacking), windows_path(module_file(importer)), importer)
    assert loaded.returncode == 1
    assert f"imports {INTERPRETER_DLL}!{symbol}, which that DLL does not export" in loaded.stderr
