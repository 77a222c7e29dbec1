# Every target sets itself up on a fresh machine: a Python 3.12 virtual environment, the
# build and test packages from the package index, then the build of both modules.

ifndef PYTHON
PYTHON := $(firstword $(foreach candidate,python3.12 $(wildcard $(HOME)/.pyenv/versions/3.12*/bin/python3.12),\
	$(shell $(candidate) -c 'import sys; sys.version_info[:2] == (3, 12) and print(sys.executable)' 2>/dev/null)))
endif

VENV := .venv
SANITIZE_VENV := .venv-sanitize
PIP_INSTALL = python -m pip install --quiet --disable-pip-version-check

# The sanitizer runtime must be loaded first; the C++ runtime is preloaded with it so that the
# runtime's interception of C++ exceptions finds it (the interpreter itself does not link it).
SANITIZER_ENV = LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libstdc++.so)" \
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	PYTHONMALLOC=malloc

CXX_SOURCES = $(shell find common strategy installer bench tests windows -name '*.[ch]pp' 2>/dev/null)

# The modules' type stubs, installed beside them.
STUBS = strategy/Quorvane.pyi installer/Add_strategy_Quorvane.pyi

# Everything the installed modules are made of: a change to any of them rebuilds, nothing else does.
BUILD_INPUTS = $(CXX_SOURCES) $(STUBS) CMakeLists.txt pyproject.toml

# Every build made here treats a warning as an error; a user's plain `pip install .` only warns.
BUILD = $(PIP_INSTALL) --no-build-isolation --no-deps -C cmake.define.CMAKE_COMPILE_WARNING_AS_ERROR=ON

# The suite on up to 8 processes; a process that runs out of tests takes some of another's, so that no
# file of slow tests keeps one process busy while the others wait.
PYTEST = python -m pytest -n auto --maxprocesses 8 --dist worksteal

# The tests also use modules of their own, built only for them. The development environment always
# holds this one build (the demo and the backtest use the same modules), so that going from one
# target to another never rebuilds.
TESTING = -C cmake.define.QUORVANE_TESTING=ON

.PHONY: demo backtest test test-clock test-clock-kiritimati test-clock-adak test-tools sanitize cross-windows \
	cross-tools bench format format-check clean python

# Installs the strategy into a copy of the stand-in interface, plays a live run from its form on the
# simulated table, then estimates the odds and the best base unit: `make demo ARGS="--seed 3"`.
demo: $(VENV)/modules
	$(VENV)/bin/python simulated_host/demo.py $(ARGS)

# The real strategy over many sessions on simulated tables, with the statistics of how its settings
# fare: `make backtest ARGS="--even-bet all --sessions 2000"`.
backtest: $(VENV)/modules
	PYTHONPATH=simulated_host $(VENV)/bin/python -m backtest $(ARGS)

test: $(VENV)/modules format-check test-tools
	$(VENV)/bin/$(PYTEST)

# The tests that read the date, the clock or the time zone, or wait on them (marked `clock`), again on two
# other days in zones far apart, under Debian's faketime: a pin bound to the day it was written, to a zone or to
# a machine's speed fails here on that very day. The two runs go side by side, each one's output shown whole
# when it ends.
test-clock: $(VENV)/modules test-tools
	$(MAKE) --no-print-directory -j2 --output-sync=target test-clock-kiritimati test-clock-adak

test-clock-kiritimati: $(VENV)/modules test-tools
	TZ=Pacific/Kiritimati faketime '2027-03-01 23:30:00' $(VENV)/bin/$(PYTEST) -m clock

test-clock-adak: $(VENV)/modules test-tools
	TZ=America/Adak faketime '2026-01-01 00:10:00' $(VENV)/bin/$(PYTEST) -m clock

# The native estimators against their plain-Python rendering (bench/python_estimators.py), then the
# backtester's speed and memory (bench/bench_backtest.py), a recording's cost: a large one read, the
# same sessions replayed over a short and a long one, and what importing Quorvane costs the host's
# own code making and freeing functions (bench/bench_host_functions.py).
bench: $(VENV)/modules
	$(VENV)/bin/python bench/bench_estimators.py
	$(VENV)/bin/python bench/bench_backtest.py
	$(VENV)/bin/python bench/bench_recording.py
	$(VENV)/bin/python bench/bench_host_functions.py

# The same tests against modules built with AddressSanitizer and UndefinedBehaviorSanitizer.
# The interpreter is not instrumented: its leak report (which would list the interpreter's own
# allocations) is off, and PYTHONMALLOC=malloc lets the sanitizer see every object allocation.
# Output is captured at the Python level only, so a sanitizer report reaches the terminal.
sanitize: $(SANITIZE_VENV)/modules test-tools
	$(SANITIZER_ENV) $(SANITIZE_VENV)/bin/$(PYTEST) --capture=sys

# Both modules and the test modules for the host's platform, Windows x86-64, built with Debian's
# mingw-w64 against CPython's headers and windows/include/pyconfig.h; then what each exports and
# imports, and a load of each under wine beside a stand-in python312.dll (windows/tests).
cross-windows: $(VENV)/ready cross-tools
	PATH="$(CURDIR)/$(VENV)/bin:$$PATH" cmake -S . -B build/windows -G Ninja \
		--toolchain windows/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DQUORVANE_TESTING=ON -DPython_EXECUTABLE="$(CURDIR)/$(VENV)/bin/python"
	PATH="$(CURDIR)/$(VENV)/bin:$$PATH" cmake --build build/windows
	$(VENV)/bin/python -m pytest windows/tests

# The mingw-w64 compiler and wine64: installed when missing, as root with apt-get.
cross-tools:
	@bash .ci/install-cross-tools

# Chromium, its driver and Xvfb for the browser and display tests: installed when missing, as root with
# apt-get; elsewhere those tests skip, naming the command that installs them.
test-tools:
	@bash .ci/install-test-tools

format: $(VENV)/ready
	$(VENV)/bin/clang-format -i $(CXX_SOURCES)

format-check: $(VENV)/ready
	$(VENV)/bin/clang-format --dry-run --Werror $(CXX_SOURCES)

# Both modules built and installed into an environment, again only when what they are built from changed
# since (the stamp is made after a successful install, and goes with the environment when it is remade).
$(VENV)/modules: $(VENV)/ready $(BUILD_INPUTS)
	$(VENV)/bin/$(BUILD) -C build-dir=build/release $(TESTING) .
	touch $@

$(SANITIZE_VENV)/modules: $(SANITIZE_VENV)/ready $(BUILD_INPUTS)
	$(SANITIZE_VENV)/bin/$(BUILD) -C build-dir=build/sanitize -C cmake.define.QUORVANE_SANITIZE=ON $(TESTING) .
	touch $@

%/ready: requirements-dev.txt requirements-test.txt | python
	rm -rf $*
	$(PYTHON) -m venv $*
	$*/bin/$(PIP_INSTALL) -r requirements-dev.txt
	touch $@

python:
	@test -n "$(PYTHON)" || { echo "Python 3.12 not found: install it or pass PYTHON=/path/to/python3.12" >&2; exit 1; }

clean:
	rm -rf build $(VENV) $(SANITIZE_VENV)
