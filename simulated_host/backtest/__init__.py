"""The backtester: the real strategy, `Quorvane_Strategy` unchanged, over thousands of sessions on
simulated tables (or a recorded history), with the statistics a careful player would ask for.

It runs beside the simulated host (simulated_host/ on the module path) and is no part of the
plug-in. `python -m backtest --help` lists its options; `command.play` runs one from Python.

A run goes through three stages, a sub-package each, and no stage imports from one after it:
`play` plays the sessions, `figures` works out every figure from their records, and `outputs`
writes the report. The command (`command`, with `combinations`, what its command line asks for,
and `demo_step`, the demo's last step) ties them together on top.
"""
