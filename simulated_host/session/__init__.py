"""A session of the strategy on the simulated table, as the demo plays it and other tools reuse it:
its settings and their checks (`settings`), the interface's form choices (`interface`), the
progress it prints (`progress`), why it stopped (`stop`), and the figures of a sample of sessions
with their intervals (`sample_statistics`)."""
