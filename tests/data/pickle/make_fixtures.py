#!/usr/bin/env python3
"""Writes the pickle fixtures in this folder with CPython's pickle module and,
beside each NAME.pkl, NAME.expected: the canonical text (tests/pickle/canonical.py) of
what pickle.loads rebuilds from it. Run from anywhere; rewrites the files.

The py2_* fixtures are written by hand in the forms Python 2 used (8-bit
strings, __builtin__ and copy_reg names), since Python 3 no longer makes them.
"""
import os
import pickle
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "pickle"))
from canonical import canonical  # noqa: E402


def scalars():
    return [None, True, False, 0, 1, -1, 255, 256, 65535, 65536, -2**31, 2**31 - 1, 2**31,
            2**63 - 1, 2**63, -2**63, -2**63 - 1, 10**40, -(10**40), -128, -129, 0.0, -0.0, 1.5,
            1e300, 5e-324, float("inf"), float("-inf"), float("nan"), "text", "",
            "\u00e9\u20ac\U0001F600", "lone \ud800 surrogate", "back\\slash\nnew\rline\x00\x1a",
            b"", b"\x00\xffbytes", bytearray(b"ab\xff"), bytearray(), 1 + 2j, -0.0 - 1j]


def containers():
    return {
        "list": [1, [2, [3, []]]],
        "tuples": ((), (1,), (1, 2), (1, 2, 3), (1, 2, 3, 4)),
        "mixed keys": {1: "int", "x": "str", None: "none", (1, 2): "tuple", b"k": "bytes",
                       frozenset({1}): "frozenset", 2.5: "float", False: "bool"},
        "sets": [set(), {1, 2, 3}, frozenset(), frozenset({"a", "b"}), {(1, 2), "x"}],
        "dict order": {"z": 1, "a": 2, "m": 3},
        "long list": list(range(1100)),
    }


def shared():
    common = [1, 2]
    self_list = []
    self_list.append(self_list)
    self_dict = {}
    self_dict["self"] = self_dict
    inner = []
    self_tuple = (inner, "t")
    inner.append(self_tuple)
    blob = bytearray(b"shared")
    return [common, common, self_list, self_dict, self_tuple, (common, common), blob, blob]


def write(name, data):
    with open(os.path.join(HERE, name + ".pkl"), "wb") as f:
        f.write(data)
    value = pickle.loads(data, encoding="ascii")
    with open(os.path.join(HERE, name + ".expected"), "w") as f:
        f.write(canonical(value) + "\n")


# Python 2 style pickles, by hand.
PY2 = {
    # STRING, GLOBAL __builtin__.set over a list, INT with Python 2's bool form,
    # LONG with its L suffix.
    "py2_proto0": b"(lp0\nS'ascii \\'text\\'\\n'\np1\naS\"dq\"\np2\nac__builtin__\nset\np3\n"
                  b"((lp4\nI1\naI2\natp5\nRp6\naI01\naI00\naL12345678901234567890L\naF2.5\na.",
    # SHORT_BINSTRING and BINSTRING, copy_reg._reconstructor of a set.
    "py2_proto2": b"\x80\x02]q\x00(U\x05shortq\x01T\x04\x00\x00\x00longq\x02"
                  b"ccopy_reg\n_reconstructor\nq\x03c__builtin__\nset\nq\x04h\x04]q\x05K\x07a\x87q\x06Rq\x07"
                  b"c__builtin__\nbytearray\nq\x08U\x03abcq\tU\x06latin1q\n\x86q\x0bRq\x0ce.",
    # UNICODE with raw-unicode-escape: Latin-1 bytes, \u and \U escapes.
    "py2_unicode": b"V\xe9\\u20ac\\U0001f600\\x\np0\n.",
}


# Less common opcodes and constructor forms, by hand.
FORMS = {
    # NEWOBJ: frozenset.__new__ takes its elements, set.__new__ ignores them.
    "form_newobj": b"\x80\x02(cbuiltins\nfrozenset\n]K\x01a\x85\x81cbuiltins\nset\n]K\x01a\x85\x81t.",
    # INST and OBJ calls, copyreg.__newobj__ through REDUCE, bytes() of a list.
    "form_calls": b"((F1.0\nF2.0\nibuiltins\ncomplex\n(cbuiltins\ncomplex\nK\x01K\x02o"
                  b"ccopyreg\n__newobj__\ncbuiltins\nfrozenset\n]K\x03a\x86R"
                  b"cbuiltins\nbytes\n]K\x41aK\x42a\x85R"
                  b"c__builtin__\nbytes\n)Rl.",
    # A far memo index, MEMOIZE numbering after it, POP of a MARK, DUP.
    "form_memo": b"(]p100000\n0g100000\n]q\x05\x940h\x02(0K\x012\x86l.",
    # Proto-0 forms: GLOBAL of a Python 3 name, DICT, LIST and SETITEM.
    "form_proto0": b"(dp0\nVk\np1\n(lp2\nI-7\naF-inf\nasS'key'\np3\ncbuiltins\nset\n((lI1\natRs.",
}


def main():
    for proto in range(5):
        write("scalars_p%d" % proto, pickle.dumps(scalars(), protocol=proto))
        write("containers_p%d" % proto, pickle.dumps(containers(), protocol=proto))
        write("shared_p%d" % proto, pickle.dumps(shared(), protocol=proto))
    for name, data in list(PY2.items()) + list(FORMS.items()):
        write(name, data)
    # Two pickles back to back: only the first is read.
    write("two_pickles", pickle.dumps([1], protocol=2) + pickle.dumps("second", protocol=2))


if __name__ == "__main__":
    main()
