#!/usr/bin/env python3
"""Writes seeded random values with CPython's pformat(indent=2) and repr of each.

Usage: differential_cases.py SEED COUNT > cases.bin

Each case is the value in a small prefix notation, then 'P' + the byte length
+ ':' + the pformat text, then 'R' + length + ':' + repr(value), all UTF-8 with
surrogates passed through. Value notation:
  N T F            None, True, False
  i<digits>;       int (optional leading -)
  f<16 hex>        float by its IEEE-754 bits
  c<16 hex><16 hex> complex
  s<n>:<bytes>     str, n bytes of UTF-8
  b<n>:<bytes>     bytes          a<n>:<bytes>  bytearray
  l<n>: t<n>: S<n>: z<n>:        list, tuple, set, frozenset of n values
  d<n>:            dict of n key, value pairs
Sets are written in their iteration order, which is the order repr uses.
Values avoid what no test can pin: keys or set elements of one type that
Python can't order (two complex numbers, NaN, tuples of mixed kinds) and
values that contain themselves.
"""
import pprint
import random
import struct
import sys

WORDS = ["alpha", "beta", "gamma", "x", "", "long" * 9, "it's", 'say "hi"', "both ' and \"",
         "tab\there", "back\\slash", "caf\u00e9", "\u4e2d\u6587", "emoji\U0001F600", "nbsp\u00a0x",
         "soft\u00adhyphen", "ctl\x01\x7f", "sur\ud800rogate", "priv\ue000", "new\u0378cn",
         "zw\u200bsp", "rtl\u200f", "thin\u2009space", "\u3000ideo", "\x85next", "u15\U0001FAE8"]
BREAKS = ["\n", "\r\n", "\r", "\x0b", "\x0c", "\x1c", "\x1d", "\x1e", "\x85", "\u2028", "\u2029"]
SPACES = [" ", " ", " ", "  ", "\t", "\x1f", "\u00a0", "\u2003", "\u3000", " \t "]


def rand_text(rng, max_parts):
    out = []
    for _ in range(rng.randint(0, max_parts)):
        r = rng.random()
        if r < 0.6:
            out.append(rng.choice(WORDS))
        elif r < 0.8:
            out.append(rng.choice(SPACES))
        elif r < 0.9:
            out.append(rng.choice(BREAKS))
        else:
            out.append("".join(chr(rng.randint(0x20, 0x7e)) for _ in range(rng.randint(1, 30))))
    return "".join(out)


def rand_float(rng):
    r = rng.random()
    if r < 0.15:
        return rng.choice([0.0, -0.0, float("inf"), float("-inf"), float("nan"), 1e16, 1e-5, 1e-4,
                           9999999999999998.0, 0.1, 1.5, -2.5e-300, 5e-324, 1.7976931348623157e308])
    if r < 0.45:
        return struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
    if r < 0.7:
        return round(rng.uniform(-1000, 1000), rng.randint(0, 6))
    return rng.uniform(-1, 1) * 10.0 ** rng.randint(-25, 25)


def rand_int(rng):
    r = rng.random()
    if r < 0.6:
        return rng.randint(-1000, 100000)
    if r < 0.85:
        return rng.randint(-2**64, 2**64)
    return rng.randint(-10**rng.randint(20, 200), 10**rng.randint(20, 200))


def rand_bytes(rng):
    r = rng.random()
    if r < 0.5:
        return bytes(rng.randint(0, 255) for _ in range(rng.randint(0, 60)))
    return rand_text(rng, 12).encode("utf-8", "surrogatepass")[: rng.randint(0, 300)]


def rand_key(rng, kind):
    if kind == "str":
        return rand_text(rng, 4)
    if kind == "int":
        return rand_int(rng)
    if kind == "float":
        f = rand_float(rng)
        return 0.5 if f != f else f
    if kind == "bytes":
        return rand_bytes(rng)[:20]
    if kind == "tuple":
        return tuple(rng.randint(0, 9) for _ in range(rng.randint(0, 3)))
    if kind == "frozenset":
        return frozenset(rng.sample(range(50), rng.randint(0, 3)))
    return rng.choice([None, True, False, complex(rng.randint(-3, 3), rng.randint(-3, 3))])


def rand_keys(rng, n):
    # A few kinds per container; None, bools and one complex at most once.
    kinds = rng.sample(["str", "int", "float", "bytes", "tuple", "other"], rng.randint(1, 3))
    keys, other = [], False
    for _ in range(n):
        kind = rng.choice(kinds)
        if kind == "other":
            if other:
                continue
            other = True
        if kind == "frozenset":
            continue
        keys.append(rand_key(rng, kind))
    return keys


def rand_value(rng, depth):
    r = rng.random()
    if depth > 5 or r < 0.45:
        s = rng.random()
        if s < 0.05:
            return rng.choice([None, True, False])
        if s < 0.2:
            return rand_int(rng)
        if s < 0.35:
            return rand_float(rng)
        if s < 0.42:
            return complex(rand_float(rng), rand_float(rng))
        if s < 0.8:
            return rand_text(rng, rng.choice([3, 10, 40]))
        if s < 0.93:
            return rand_bytes(rng)
        return bytearray(rand_bytes(rng))
    n = rng.choice([0, 1, 1, 2, 3, 5, 8, 20])
    if r < 0.6:
        return [rand_value(rng, depth + 1) for _ in range(n)]
    if r < 0.72:
        return tuple(rand_value(rng, depth + 1) for _ in range(n))
    if r < 0.9:
        d = {}
        for k in rand_keys(rng, n):
            d[k] = rand_value(rng, depth + 1)
        return d
    if r < 0.95:
        return set(rand_keys(rng, n))
    return frozenset(rand_keys(rng, n))


def rand_records(rng):
    """A list of dicts that mostly share their keys, some in another order,
    some with a key left out or added, with nested dicts that share theirs."""
    keys = rand_keys(rng, rng.randint(2, 9))
    inner_keys = rand_keys(rng, rng.randint(1, 4))
    rows = []
    for _ in range(rng.randint(2, 12)):
        row_keys = list(keys)
        r = rng.random()
        if r < 0.2:
            rng.shuffle(row_keys)
        elif r < 0.3 and row_keys:
            row_keys.pop(rng.randrange(len(row_keys)))
        elif r < 0.4:
            # Not a second key of the kinds that `<` refuses among
            # themselves: pprint orders those by id().
            row_keys.append(rand_key(rng, rng.choice(["str", "int"])))
        row = {}
        for k in row_keys:
            row[k] = ({ik: rand_value(rng, 5) for ik in inner_keys} if rng.random() < 0.3
                      else rand_value(rng, rng.randint(3, 6)))
        rows.append(row)
    return rows


def rand_layout_value(rng):
    """Values near the margins: long keys, deep single paths, wide strings,
    records."""
    r = rng.random()
    if r < 0.2:
        return rand_records(rng)
    r = rng.random()
    if r < 0.3:
        key = "k" * rng.randint(60, 82)
        return {key: rng.choice([[], (), {}, set(), frozenset(), "", b"", bytearray(), "a b " * 10,
                                 b"x" * rng.randint(3, 40), [1], (1,), 12345])}
    if r < 0.6:
        v = rand_value(rng, 4)
        for _ in range(rng.randint(1, 30)):
            v = rng.choice([lambda x: [x], lambda x: (x,), lambda x: {"key": x}])(v)
        return v
    return [rand_text(rng, 60) for _ in range(rng.randint(1, 3))]



class PanelPrinter(pprint.PrettyPrinter):
    """pformat as the panel shows it: an empty list, tuple or dict past the
    right margin keeps its one-line form instead of pprint's "[ ]"."""

    def _format(self, object, stream, indent, allowance, context, level):
        if type(object) in (list, tuple, dict) and not object:
            stream.write(repr(object))
            return
        super()._format(object, stream, indent, allowance, context, level)

def enc_bytes(tag, data):
    return tag.encode() + str(len(data)).encode() + b":" + data


def utf8(s):
    return s.encode("utf-8", "surrogatepass")


def encode(v):
    t = type(v)
    if v is None:
        return b"N"
    if t is bool:
        return b"T" if v else b"F"
    if t is int:
        return b"i" + str(v).encode() + b";"
    if t is float:
        return b"f" + struct.pack(">d", v).hex().encode()
    if t is complex:
        return b"c" + struct.pack(">d", v.real).hex().encode() + struct.pack(">d", v.imag).hex().encode()
    if t is str:
        return enc_bytes("s", utf8(v))
    if t is bytes:
        return enc_bytes("b", v)
    if t is bytearray:
        return enc_bytes("a", bytes(v))
    if t is dict:
        return b"d" + str(len(v)).encode() + b":" + b"".join(encode(k) + encode(x) for k, x in v.items())
    tag = {list: "l", tuple: "t", set: "S", frozenset: "z"}[t]
    return tag.encode() + str(len(v)).encode() + b":" + b"".join(encode(x) for x in v)


def main():
    sys.set_int_max_str_digits(0) if hasattr(sys, "set_int_max_str_digits") else None
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    printer = PanelPrinter(indent=2)
    out = sys.stdout.buffer
    for k in range(count):
        v = rand_layout_value(rng) if k % 4 == 3 else rand_value(rng, 0)
        out.write(encode(v))
        out.write(enc_bytes("P", utf8(printer.pformat(v))))
        out.write(enc_bytes("R", utf8(repr(v))))


if __name__ == "__main__":
    main()
