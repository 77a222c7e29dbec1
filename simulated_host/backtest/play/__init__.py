"""Playing the sessions: one session and its record, its settings and seed, recordings, workers, stopping, progress."""
