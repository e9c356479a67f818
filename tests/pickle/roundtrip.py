#!/usr/bin/env python3
"""CPython's side of the pickle round trip.

  roundtrip.py generate DIR SEED COUNT
      writes COUNT seeded random values in every protocol 0-4 as
      DIR/vNNNN_pP.pkl
  roundtrip.py compare DIR
      for every DIR/X.pkl with a DIR/X.out written by our writer, checks that
      X.out is one protocol-3 pickle and that pickle.loads rebuilds from it a
      value equal to the one in X.pkl, type for type (NaN equal to NaN, -0.0
      apart from 0.0), with the same sharing and self-containment. Prints
      one line per mismatch and "compared N"; exits 1 on any mismatch.
"""
import math
import os
import pickle
import pickletools
import random
import struct
import sys

MAX_DEPTH = 4


def rand_float(rng):
    pick = rng.randrange(6)
    if pick == 0:
        return rng.choice([0.0, -0.0, math.inf, -math.inf, math.nan, 5e-324, 1.7976931348623157e308, 1e16, 1e-5])
    if pick == 1:
        return struct.unpack("<d", rng.randbytes(8))[0]  # any bit pattern, NaN payloads included
    return rng.uniform(-1e6, 1e6)


def rand_hashable_float(rng):
    f = rand_float(rng)
    return 0.5 if math.isnan(f) else f


def rand_int(rng):
    pick = rng.randrange(5)
    if pick == 0:
        return rng.choice([0, 1, -1, 255, 256, 65535, 65536, 2**31 - 1, 2**31, -2**31, -2**31 - 1,
                           2**63 - 1, 2**63, -2**63, -2**63 - 1, 2**64, -128, -129, -256, -32768])
    if pick == 1:
        return rng.getrandbits(rng.choice([8, 64, 300, 2100])) * rng.choice([1, -1])
    return rng.randint(-100000, 100000)


def rand_str(rng):
    ranges = [(0x20, 0x7E), (0, 0x1F), (0x80, 0xFF), (0x100, 0xD7FF), (0xD800, 0xDFFF), (0xE000, 0xFFFF),
              (0x10000, 0x10FFFF)]
    chars = []
    for _ in range(rng.randrange(12)):
        lo, hi = rng.choice(ranges)
        chars.append(chr(rng.randint(lo, hi)))
    if rng.random() < 0.2:
        chars.append(rng.choice(["\\", "\n", "\r", "\x00", "\x1a", "'", '"', "\\u0041"]))
    return "".join(chars)


def rand_key(rng, depth):
    pick = rng.randrange(9)
    if pick == 0:
        return None
    if pick == 1:
        return rng.random() < 0.5
    if pick == 2:
        return rand_int(rng)
    if pick == 3:
        return rand_hashable_float(rng)
    if pick == 4:
        return rng.randbytes(rng.randrange(6))
    if pick == 5 and depth < MAX_DEPTH:
        return tuple(rand_key(rng, depth + 1) for _ in range(rng.randrange(4)))
    if pick == 6 and depth < MAX_DEPTH:
        return frozenset(rand_key(rng, depth + 1) for _ in range(rng.randrange(4)))
    if pick == 7:
        return complex(rand_hashable_float(rng), rand_hashable_float(rng))
    return rand_str(rng)


def rand_value(rng, depth, pool):
    if pool and rng.random() < 0.05:
        return rng.choice(pool)  # shared
    pick = rng.randrange(16 if depth < MAX_DEPTH else 9)
    if pick == 0:
        return None
    if pick == 1:
        return rng.random() < 0.5
    if pick == 2:
        return rand_int(rng)
    if pick == 3:
        return rand_float(rng)
    if pick == 4:
        return complex(rand_float(rng), rand_float(rng))
    if pick == 5:
        return rand_str(rng)
    if pick == 6:
        return rng.randbytes(rng.choice([0, 3, 300]))
    if pick == 7:
        value = bytearray(rng.randbytes(rng.randrange(5)))
        pool.append(value)
        return value
    if pick == 8:
        return rand_key(rng, depth)
    n = rng.randrange(6)
    if pick in (9, 10):
        value = [rand_value(rng, depth + 1, pool) for _ in range(n)]
        if rng.random() < 0.1:
            value.append(value)  # contains itself
        pool.append(value)
        return value
    if pick == 11:
        return tuple(rand_value(rng, depth + 1, pool) for _ in range(n))
    if pick in (12, 13):
        value = {rand_key(rng, depth + 1): rand_value(rng, depth + 1, pool) for _ in range(n)}
        if rng.random() < 0.1:
            value["self"] = value
        pool.append(value)
        return value
    if pick == 14:
        value = {rand_key(rng, depth + 1) for _ in range(n)}
        pool.append(value)
        return value
    return frozenset(rand_key(rng, depth + 1) for _ in range(n))


def generate(folder, seed, count):
    rng = random.Random(seed)
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        value = rand_value(rng, 0, [])
        for proto in range(5):
            with open(os.path.join(folder, "v%04d_p%d.pkl" % (i, proto)), "wb") as f:
                f.write(pickle.dumps(value, protocol=proto))


def same_float(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return struct.pack("<d", a) == struct.pack("<d", b)


def same(a, b, pairs, path):
    """Type-exact equality; pairs maps each container met to its partner."""
    if type(a) is not type(b):
        return "%s: %s against %s" % (path, type(a).__name__, type(b).__name__)
    t = type(a)
    if t is float:
        return None if same_float(a, b) else "%s: %r against %r" % (path, a, b)
    if t is complex:
        ok = same_float(a.real, b.real) and same_float(a.imag, b.imag)
        return None if ok else "%s: %r against %r" % (path, a, b)
    if t in (list, dict, set, frozenset, tuple, bytearray) and (a or t in (list, dict, set, bytearray)):
        seen_a, seen_b = pairs.get(("a", id(a))), pairs.get(("b", id(b)))
        if seen_a is not None or seen_b is not None:
            return None if seen_a is b and seen_b is a else "%s: sharing differs" % path
        pairs[("a", id(a))] = b
        pairs[("b", id(b))] = a
    if t in (list, tuple):
        if len(a) != len(b):
            return "%s: length %d against %d" % (path, len(a), len(b))
        for i, (x, y) in enumerate(zip(a, b)):
            err = same(x, y, pairs, "%s[%d]" % (path, i))
            if err:
                return err
        return None
    if t is dict:
        if len(a) != len(b):
            return "%s: %d entries against %d" % (path, len(a), len(b))
        for i, ((ka, va), (kb, vb)) in enumerate(zip(a.items(), b.items())):
            err = same(ka, kb, pairs, "%s key %d" % (path, i)) or same(va, vb, pairs, "%s[%r]" % (path, ka))
            if err:
                return err
        return None
    if t in (set, frozenset):
        if len(a) != len(b):
            return "%s: %d elements against %d" % (path, len(a), len(b))
        by_value = {y: y for y in b}
        for x in a:
            if x not in by_value:
                return "%s: %r missing" % (path, x)
            err = same(x, by_value[x], pairs, "%s element %r" % (path, x))
            if err:
                return err
        return None
    return None if a == b else "%s: %r against %r" % (path, a, b)


def check_framing(data):
    if not data.startswith(b"\x80\x03") or not data.endswith(b"."):
        return "not a protocol-3 pickle"
    ops = list(pickletools.genops(data))
    if ops[-1][2] != len(data) - 1:
        return "bytes after STOP"
    return None


def compare(folder):
    failures = 0
    count = 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".pkl"):
            continue
        out = os.path.join(folder, name[:-4] + ".out")
        if not os.path.exists(out):
            continue
        count += 1
        with open(os.path.join(folder, name), "rb") as f:
            original = pickle.load(f)
        with open(out, "rb") as f:
            data = f.read()
        err = check_framing(data)
        if not err:
            try:
                err = same(original, pickle.loads(data), {}, "value")
            except Exception as e:  # noqa: BLE001 - any failure to load is a mismatch
                err = "pickle.loads failed: %r" % e
        if err:
            failures += 1
            print("%s: %s" % (name, err))
    print("compared %d" % count)
    return 1 if failures or not count else 0


def main(argv):
    if len(argv) == 5 and argv[1] == "generate":
        generate(argv[2], int(argv[3]), int(argv[4]))
        return 0
    if len(argv) == 3 and argv[1] == "compare":
        return compare(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
