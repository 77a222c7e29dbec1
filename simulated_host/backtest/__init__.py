"""The backtester: the real strategy, `Quorvane_Strategy` unchanged, over thousands of sessions on
simulated tables (or a recorded history), with the statistics a careful player would ask for.

It runs beside the simulated host (simulated_host/ on the module path) and is no part of the
plug-in. `python -m backtest --help` lists its options; `command.play` runs one from Python.
"""
