# Importing Add_strategy_Quorvane installs the Quorvane strategy into the host's interface files. What it
# bound to do so stays on the module, and its three insertions can be called again. The module carries no
# signatures of its own, so editors and type checkers read them here; tests/test_type_stubs.py holds this
# file to the built module. The standard modules it binds (os, sys) are left out: they are its working names.

from _typeshed import StrOrBytesPath

# The four blocks it inserts: the strategy's entry in the strategy choice, its two sub-menus, the calls that
# set up its script functions, and those functions.
code1: str
code2: str
code3: str
code4: str

# The folder of the host's interface files (the bundle's folder when the host runs from one), and the files.
base_path: str
file_path_html: str
file_path_js: str

# Each puts `code_to_add` after the first line of the file that contains `target_line`: joined to that line,
# after the one line that follows it, or after the three that follow it. A file that cannot be read or written
# is reported on standard output, not raised.
def add_code_after_line(file_path: StrOrBytesPath, code_to_add: str, target_line: str) -> None: ...
def add_code_after_two_lines(file_path: StrOrBytesPath, code_to_add: str, target_line: str) -> None: ...
def add_code_after_three_lines(file_path: StrOrBytesPath, code_to_add: str, target_line: str) -> None: ...
