"""What a run writes: the terminal's report, sessions.csv, combinations.csv, summary.json, charts, report.html."""
