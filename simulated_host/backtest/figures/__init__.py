"""The figures, worked out once from the records: summaries, ledger account, repeated play, comparison, estimate."""
