"""CPython doing the work lumeridge-cli does, for bench/run.sh.

    cpython_work.py show FILE OUT      pickle.load + pprint.PrettyPrinter(indent=2).pformat, written to OUT
    cpython_work.py pack TEXTFILE OUT  ast.literal_eval + pickle.dumps(protocol=3), written to OUT

Prints the CPU seconds (user + system) the work took, start-up of the
interpreter excluded.
"""
import ast
import pickle
import pprint
import sys
import time

sys.set_int_max_str_digits(0)
sys.setrecursionlimit(10000)

command, source, target = sys.argv[1:4]
start = time.process_time()
if command == "show":
    with open(source, "rb") as f:
        value = pickle.load(f)
    with open(target, "w", encoding="utf-8", errors="surrogatepass") as out:
        out.write(pprint.PrettyPrinter(indent=2).pformat(value))
        out.write("\n")
else:
    with open(source, encoding="utf-8") as f:
        value = ast.literal_eval(f.read())
    with open(target, "wb") as out:
        out.write(pickle.dumps(value, protocol=3))
print(f"{time.process_time() - start:.3f}")
