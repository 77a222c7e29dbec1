"""A session of the strategy on the simulated table, as the demo plays it and other tools reuse it:
its settings and their checks (`settings`), the interface's form choices (`interface`), the
progress it prints (`progress`) and why it stopped (`stop`)."""
