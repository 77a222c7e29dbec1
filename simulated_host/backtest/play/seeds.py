"""The seed of each session's table, derived from the run's seed and the session's number alone.

    table seed of session i of a run seeded S = the first 8 bytes, big-endian, of BLAKE2b("S:i")

A session is therefore the same on any worker, process or machine, whatever the number of
workers, and any one session can be played again alone with `Table(seed=table_seed(S, i))`.
"""

import hashlib


def table_seed(run_seed: int, session: int) -> int:
    digest = hashlib.blake2b(f"{run_seed}:{session}".encode("ascii"), digest_size=8).digest()
    return int.from_bytes(digest, "big")
