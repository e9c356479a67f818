#!/usr/bin/env python3
"""Data and CPython figures for bench/pickle_bench.cpp.

  pickle_records.py make PATH [MB]   writes a pickle (CPython's default
                                     protocol) of a list of small records of
                                     about MB megabytes (default 10)
  pickle_records.py time PATH        times pickle.loads of that file and
                                     pickle.dumps(protocol=3) of its value,
                                     best of several runs in process CPU
                                     time (the benchmark reports CPU time
                                     too, so a busy machine skews neither); prints
                                     "loads_seconds dumps_seconds dumps_bytes"
"""
import pickle
import random
import sys
import time
import timeit


def records(megabytes):
    rng = random.Random(1)
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
    out = []
    size = 0
    target = megabytes * 1_000_000
    i = 0
    while size < target:
        rec = {
            "id": i,
            "name": "%s %s %d" % (rng.choice(words), rng.choice(words), rng.randrange(10000)),
            "score": rng.uniform(0, 1000),
            "count": rng.randrange(-1000000, 1000000),
            "active": rng.random() < 0.5,
            "note": None if rng.random() < 0.5 else "note %d" % rng.randrange(100),
        }
        out.append(rec)
        i += 1
        if i % 1000 == 0:
            size = len(pickle.dumps(out[-1000:])) * (i // 1000)
    return out


def main(argv):
    if len(argv) >= 3 and argv[1] == "make":
        megabytes = float(argv[3]) if len(argv) > 3 else 10
        with open(argv[2], "wb") as f:
            f.write(pickle.dumps(records(megabytes)))
        return 0
    if len(argv) == 3 and argv[1] == "time":
        with open(argv[2], "rb") as f:
            data = f.read()
        value = pickle.loads(data)
        loads = min(timeit.repeat(lambda: pickle.loads(data), number=1, repeat=7, timer=time.process_time))
        dumped = pickle.dumps(value, protocol=3)
        dumps = min(timeit.repeat(lambda: pickle.dumps(value, protocol=3), number=1, repeat=7, timer=time.process_time))
        print("%.6f %.6f %d" % (loads, dumps, len(dumped)))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
