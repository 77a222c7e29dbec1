"""Importing the installer: what it binds, where it looks for the host's interface files and what it makes of
them. Each case imports it in a fresh interpreter, as the host does once per start."""

import os
import shutil
import subprocess
import sys

import pytest

from installer_support import (ANCHORS, BLOCK_FILES, INTERFACE_FILES, MODULE, block, built_module, copy_interface,
                               expected_file, import_installer, written)

ATTRIBUTES = ["os", "sys", "add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines", "code1",
              "code2", "code3", "code4", "base_path", "file_path_html", "file_path_js"]


@pytest.fixture
def beside_module(tmp_path):
    """A folder holding a copy of the built module and copies of the stand-in interface files, as the host keeps
    them when it does not run from its bundle."""
    folder = copy_interface(tmp_path / "host")
    shutil.copy2(built_module(), folder)
    return folder


def interface(folder) -> dict[str, bytes]:
    return {name: (folder / name).read_bytes() for name in INTERFACE_FILES}


def installed() -> dict[str, bytes]:
    return {name: written(expected_file(name)) for name in INTERFACE_FILES}


def test_blocks_are_bound_exactly(tmp_path, beside_module):
    outcome, attributes = import_installer(tmp_path, path_entry=beside_module, then="""
        assert installer.__doc__ is None
    """)
    assert outcome.returncode == 0, outcome.stderr
    for name in BLOCK_FILES:
        assert attributes[name] == block(name), name


def test_without_a_bundle_the_files_beside_the_module_are_patched(tmp_path, beside_module):
    outcome, attributes = import_installer(tmp_path, path_entry=beside_module)
    assert outcome.returncode == 0, outcome.stderr
    assert outcome.stdout == ""
    assert os.path.dirname(attributes["__file__"]) == str(beside_module)
    assert [name for name in attributes if not name.startswith("__")] == ATTRIBUTES
    assert attributes["base_path"] == str(beside_module)
    assert attributes["file_path_html"] == os.path.join(str(beside_module), "index.html")
    assert attributes["file_path_js"] == os.path.join(str(beside_module), "scripts.js")
    assert interface(beside_module) == installed()


def test_module_loaded_from_a_relative_path_still_gives_an_absolute_folder(beside_module):
    code = f"""if True:
        import importlib.util
        spec = importlib.util.spec_from_file_location("{MODULE}", "host/{built_module().name}")
        spec.origin = "host/{built_module().name}"  # the import system makes it absolute; a loader may not
        installer = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(installer)
        print(installer.__file__)
        print(installer.base_path)
    """
    outcome = subprocess.run([sys.executable, "-c", code], cwd=beside_module.parent, capture_output=True, text=True,
                             check=False)
    assert outcome.returncode == 0, outcome.stderr
    assert outcome.stdout.splitlines() == [f"host/{built_module().name}", str(beside_module)]
    assert interface(beside_module) == installed()


def test_with_a_bundle_only_the_bundle_files_are_patched(tmp_path, beside_module):
    bundle = copy_interface(tmp_path / "bundle")
    outcome, attributes = import_installer(tmp_path, path_entry=beside_module, bundle=str(bundle))
    assert outcome.returncode == 0, outcome.stderr
    assert outcome.stdout == ""
    assert attributes["base_path"] == str(bundle)
    assert attributes["file_path_html"] == os.path.join(str(bundle), "index.html")
    assert interface(bundle) == installed()
    assert interface(beside_module) == interface(copy_interface(tmp_path / "untouched"))


def test_files_with_crlf_line_ends_are_patched_alike(tmp_path):
    bundle = copy_interface(tmp_path / "bundle")
    for name in INTERFACE_FILES:
        (bundle / name).write_bytes((bundle / name).read_bytes().replace(b"\n", b"\r\n"))
    outcome, _ = import_installer(tmp_path, bundle=str(bundle))
    assert outcome.returncode == 0, outcome.stderr
    assert interface(bundle) == installed()


def test_missing_files_are_reported_and_the_import_succeeds(tmp_path):
    bundle = tmp_path / "empty"
    bundle.mkdir()
    outcome, attributes = import_installer(tmp_path, bundle=str(bundle))
    assert outcome.returncode == 0, outcome.stderr
    html, js = os.path.join(str(bundle), "index.html"), os.path.join(str(bundle), "scripts.js")
    assert outcome.stdout.splitlines() == [f"An error occurred: [Errno 2] No such file or directory: '{path}'"
                                           for path in (html, html, js, js)]
    assert [name for name in attributes if not name.startswith("__")] == ATTRIBUTES
    assert os.listdir(bundle) == []


# Each row: the anchor the host's file lacks, what stands in its place, and how the installed file differs where
# the block would have gone (the block and the lines copied before it replaced by what was there).
@pytest.mark.parametrize("anchor, replacement, file_name, inserted, original", [
    (ANCHORS[0], '<option value="Brassveil">Brassveil</option>', "index.html", block("code1"), "\n"),
    (ANCHORS[1], ANCHORS[1].replace('max="36"', 'max="37"'), "index.html",
     block("code2") + " " * 36 + "</div>\n", ""),
    (ANCHORS[2], "toggleQuadrelOptions ();", "scripts.js", block("code3"), "\n"),
    (ANCHORS[3], "nerivoInput.value = '';", "scripts.js", block("code4") + "        }\n    });\n}\n", ""),
], ids=["strategy entry", "sub-menus", "calls", "script functions"])
def test_a_missing_anchor_skips_only_its_own_insertion(tmp_path, anchor, replacement, file_name, inserted,
                                                       original):
    bundle = copy_interface(tmp_path / "bundle")
    page = bundle / file_name
    page.write_bytes(page.read_bytes().replace(anchor.encode(), replacement.encode()))
    outcome, _ = import_installer(tmp_path, bundle=str(bundle))
    assert outcome.returncode == 0, outcome.stderr
    assert outcome.stdout == f"Target line '{anchor}' not found in file. Code not added.\n"
    expected = expected_file(file_name)
    assert expected.count(inserted) == 1
    assert page.read_bytes() == written(expected.replace(inserted, original).replace(anchor, replacement))
    other = ({"index.html", "scripts.js"} - {file_name}).pop()
    assert (bundle / other).read_bytes() == written(expected_file(other))


def test_a_second_import_in_the_same_process_installs_nothing(tmp_path):
    bundle = copy_interface(tmp_path / "bundle")
    fresh = interface(copy_interface(tmp_path / "fresh"))
    outcome, _ = import_installer(tmp_path, bundle=str(bundle), then=f"""
        import importlib, shutil
        for name in {INTERFACE_FILES!r}:
            shutil.copyfile({str(tmp_path / "fresh")!r} + "/" + name, {str(bundle)!r} + "/" + name)
        again = importlib.import_module("{MODULE}")
        import {MODULE} as once_more
        assert again is installer and once_more is installer
    """)
    assert outcome.returncode == 0, outcome.stderr
    assert outcome.stdout == ""
    assert interface(bundle) == fresh


def test_each_new_process_installs_into_fresh_files(tmp_path):
    bundle = copy_interface(tmp_path / "bundle")
    import_installer(tmp_path, bundle=str(bundle))
    copy_interface(bundle)
    outcome, _ = import_installer(tmp_path, bundle=str(bundle))
    assert outcome.returncode == 0, outcome.stderr
    assert interface(bundle) == installed()


def test_files_already_installed_are_left_as_they_are(tmp_path, beside_module):
    import_installer(tmp_path, path_entry=beside_module)
    before = {name: (beside_module / name).stat() for name in INTERFACE_FILES}
    outcome, _ = import_installer(tmp_path, path_entry=beside_module)
    assert outcome.returncode == 0, outcome.stderr
    assert outcome.stdout == ""
    assert interface(beside_module) == installed()
    for name in INTERFACE_FILES:
        after = (beside_module / name).stat()
        assert (after.st_ino, after.st_mtime_ns) == (before[name].st_ino, before[name].st_mtime_ns), name


def test_a_partly_installed_file_gets_the_blocks_it_lacks(tmp_path):
    bundle = copy_interface(tmp_path / "bundle")
    page = bundle / "scripts.js"
    page.write_bytes(written(expected_file("scripts.js").replace(block("code3"), "\n")))
    outcome, _ = import_installer(tmp_path, bundle=str(bundle))
    assert outcome.returncode == 0, outcome.stderr
    assert interface(bundle) == installed()


@pytest.mark.parametrize("bundle, error", [
    ("42", "TypeError"),
    ("None", "TypeError"),
])
def test_an_unusable_bundle_folder_fails_the_import(tmp_path, bundle, error):
    code = f"""if True:
        import sys
        sys._MEIPASS = {bundle}
        try:
            import {MODULE}
        except {error}:
            print("failed;", "{MODULE}" in sys.modules)
    """
    outcome = subprocess.run([sys.executable, "-c", code], cwd=tmp_path,
                             capture_output=True, text=True, check=False)
    assert outcome.returncode == 0, outcome.stderr
    assert outcome.stdout == "failed; False\n"

