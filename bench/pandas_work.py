"""CPython with pandas doing what lumeridge-cli show does, for
bench/pandas_show.sh.

    pandas_work.py FILE OUT   pickle.load + pprint.PrettyPrinter(indent=2).pformat, written to OUT

pandas is imported before the clock starts; prints the CPU seconds (user +
system) that loading and formatting took."""
import os
import pickle
import pprint
import sys
import time

os.environ["COLUMNS"] = "80"
import pandas  # noqa: F401  (imported before the clock starts)

source, target = sys.argv[1:3]
start = time.process_time()
with open(source, "rb") as f:
    value = pickle.load(f)
with open(target, "w", encoding="utf-8") as out:
    out.write(pprint.PrettyPrinter(indent=2).pformat(value))
    out.write("\n")
print(f"{time.process_time() - start:.3f}")
