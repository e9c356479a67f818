"""CPython as the oracle for the literal parser's tests.

  literal_oracle.py eval        stdin: one hex-encoded UTF-8 text per line;
                                stdout: "ok DUMP" or "error" per line, from ast.literal_eval
  literal_oracle.py pformat SEED COUNT
                                stdout: per seeded random value, the hex-encoded
                                pprint.PrettyPrinter(indent=2).pformat text and the
                                DUMP of ast.literal_eval of that text

DUMP is a type-exact, one-line description that the C++ tests produce too:
floats by their bits, strings by their UTF-8 bytes, set elements sorted.
"""
import ast
import pprint
import random
import struct
import sys

sys.set_int_max_str_digits(0)


def dump(v):
    t = type(v)
    if v is None:
        return "None"
    if t is bool:
        return "True" if v else "False"
    if t is int:
        return "int:" + hex(v)
    if t is float:
        return "float:" + struct.pack("<d", v).hex()
    if t is complex:
        return "complex:" + struct.pack("<dd", v.real, v.imag).hex()
    if t is str:
        return "str:" + v.encode("utf-8", "surrogatepass").hex()
    if t is bytes:
        return "bytes:" + v.hex()
    if t is tuple:
        return "tuple(" + ",".join(map(dump, v)) + ")"
    if t is list:
        return "list[" + ",".join(map(dump, v)) + "]"
    if t is dict:
        return "dict{" + ",".join(dump(k) + ":" + dump(x) for k, x in v.items()) + "}"
    if t is set:
        return "set{" + ",".join(sorted(map(dump, v))) + "}"
    return "other:" + t.__name__


def eval_mode():
    for line in sys.stdin:
        text = bytes.fromhex(line.strip()).decode("utf-8")
        try:
            print("ok " + dump(ast.literal_eval(text)))
        except Exception:
            print("error")


class Generator:
    """Random values made of the literal kinds, avoiding forms without a
    literal (inf, nan, the empty set) and keys that compare neither way."""

    WHITE = [" ", "\t", "\n", "\r", "\r\n", "\x0b", "\x0c", "\x1c", "\x85", "\u2028", "\u3000"]

    def __init__(self, seed):
        self.r = random.Random(seed)

    def text(self):
        r = self.r
        n = r.choice([0, 1, 3, 10, 40, 120])
        parts = []
        for _ in range(n):
            k = r.random()
            if k < 0.55:
                parts.append(r.choice("abcdefghij XYZ0123456789"))
            elif k < 0.65:
                parts.append(r.choice(self.WHITE))
            elif k < 0.75:
                parts.append(r.choice("'\"\\{}[](),:#"))
            elif k < 0.85:
                parts.append(chr(r.randrange(0x80, 0x800)))
            elif k < 0.9:
                parts.append(chr(r.randrange(0x10000, 0x110000)))
            elif k < 0.95:
                parts.append(chr(r.randrange(0, 0x20)))
            else:
                parts.append(chr(r.randrange(0xD800, 0xE000) if r.random() < 0.3 else r.randrange(0x800, 0x10000)))
        return "".join(parts)

    def floating(self):
        r = self.r
        k = r.random()
        if k < 0.3:
            return r.choice([0.0, -0.0, 1.0, 0.1, 1e-5, 1e16, 9999999999999998.0, 1e-4, 123.456, 5e-324, 1.7976931348623157e308])
        if k < 0.6:
            return r.uniform(-1e6, 1e6)
        while True:
            v = struct.unpack("<d", r.getrandbits(64).to_bytes(8, "little"))[0]
            if v == v and v not in (float("inf"), float("-inf")):
                return v

    def integer(self):
        r = self.r
        k = r.random()
        if k < 0.5:
            return r.randrange(-1000, 1000)
        if k < 0.8:
            return r.randrange(-(2 ** 64), 2 ** 64)
        return r.randrange(-(10 ** 400), 10 ** 400)

    def scalar(self):
        r = self.r
        k = r.randrange(9)
        if k == 0:
            return r.choice([None, True, False])
        if k in (1, 2):
            return self.integer()
        if k == 3:
            return self.floating()
        if k == 4:
            return complex(self.floating(), self.floating()) if r.random() < 0.7 else complex(0.0, self.floating())
        if k == 5:
            return bytes(r.getrandbits(8) for _ in range(r.choice([0, 1, 5, 30, 100])))
        return self.text()

    def key(self, kind):
        # Keys of one kind sort among themselves; mixed kinds sort by type name.
        if kind == "int":
            return self.integer()
        if kind == "float":
            return self.floating()
        if kind == "str":
            return self.text()
        if kind == "bytes":
            return bytes(self.r.getrandbits(8) for _ in range(self.r.randrange(6)))
        if kind == "tuple":
            return (self.r.randrange(5), self.text()[:5])
        return None

    def value(self, depth=0):
        r = self.r
        if depth >= 3 or r.random() < 0.4:
            return self.scalar()
        k = r.randrange(5)
        n = r.choice([0, 1, 2, 3, 5, 8])
        if k == 0:
            return [self.value(depth + 1) for _ in range(n)]
        if k == 1:
            return tuple(self.value(depth + 1) for _ in range(n))
        if k in (2, 3):
            kinds = r.sample(["int", "float", "str", "bytes", "tuple", "none"], r.randrange(1, 4))
            return {self.key(r.choice(kinds)): self.value(depth + 1) for _ in range(n)}
        kinds = r.sample(["int", "str", "bytes", "tuple"], r.randrange(1, 3))
        s = {self.key(r.choice(kinds)) for _ in range(max(n, 1))}
        return s


def pformat_mode(seed, count):
    g = Generator(seed)
    pp = pprint.PrettyPrinter(indent=2)
    for _ in range(count):
        v = g.value()
        text = pp.pformat(v)
        back = ast.literal_eval(text)
        assert back == v or v != v, text
        print(text.encode("utf-8", "surrogatepass").hex(), dump(back))


if __name__ == "__main__":
    if sys.argv[1] == "eval":
        eval_mode()
    else:
        pformat_mode(int(sys.argv[2]), int(sys.argv[3]))
