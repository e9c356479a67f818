"""A canonical text of a Python value, shared by the fixture generator and
the round-trip helper; tests/pickle/canonical.cpp writes the same text for a
value read by our reader.

Every value is tagged with its exact type; floats are their 64-bit patterns
(so NaN and -0.0 are exact); text is its UTF-8 bytes with surrogates passed.
A container that is met again (shared, or inside itself) is written as @n,
n being the order in which it was first met (#n). Empty tuples and
frozensets are left out of that numbering: CPython may share them without
the pickle saying so.
"""
import struct


def canonical(value):
    seen = {}
    out = []
    # An explicit stack: nested values may be deeper than Python recursion.
    stack = [("v", value)]
    while stack:
        what, v = stack.pop()
        if what == "t":
            out.append(v)
            continue
        t = type(v)
        if v is None:
            out.append("N")
        elif t is bool:
            out.append("T" if v else "F")
        elif t is int:
            out.append("i%d" % v)
        elif t is float:
            out.append("f" + struct.pack(">d", v).hex())
        elif t is complex:
            out.append("c" + struct.pack(">d", v.real).hex() + "," + struct.pack(">d", v.imag).hex())
        elif t is str:
            out.append("s" + v.encode("utf-8", "surrogatepass").hex())
        elif t is bytes:
            out.append("b" + v.hex())
        elif t is bytearray:
            if id(v) in seen:
                out.append("@%d" % seen[id(v)])
                continue
            seen[id(v)] = len(seen)
            out.append("#%dB%s" % (seen[id(v)], v.hex()))
        elif t in (tuple, list, dict, set, frozenset):
            if not v and t in (tuple, frozenset):
                out.append("()" if t is tuple else "Z()")
                continue
            if id(v) in seen:
                out.append("@%d" % seen[id(v)])
                continue
            seen[id(v)] = len(seen)
            opener = {tuple: "(", list: "[", dict: "{", set: "S(", frozenset: "Z("}[t]
            closer = {tuple: ")", list: "]", dict: "}", set: ")", frozenset: ")"}[t]
            out.append("#%d%s" % (seen[id(v)], opener))
            items = []
            if t is dict:
                for k, x in v.items():
                    items += [("v", k), ("t", ":"), ("v", x), ("t", " ")]
            else:
                for x in v:
                    items += [("v", x), ("t", " ")]
            stack.append(("t", closer))
            stack.extend(reversed(items))
        else:
            raise TypeError("no canonical form for %r" % t)
    return "".join(out)
