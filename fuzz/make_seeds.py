#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Seeds are small on purpose: libFuzzer grows its own corpus from them, and
they live in the repository. Run again after changing this file."""
import collections
import pickle
import pathlib
import runpy
import shutil

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"

VALUES = {
    "scalars": [None, True, False, 0, -1, 255, 65536, -2**31, 2**63, -2**100, 1.5, -0.0, 1e300,
                float("inf"), complex(1, -2), "", "x", "caf\u00e9 \U0001F600", b"", b"\x00\xff"],
    "containers": {"a": [1, (2,), {3, 4}], (1, "k"): {"n": None}, 5: frozenset({1}), "b": bytearray(b"ab")},
    "long_text": "first line\nsecond line with several words " * 3,
    "nested": [[[[[[1]]]]], ((),), [{}]],
    "mixed_keys": {1: "i", "x": "s", None: "n", b"b": "b", (1, 2): "t", 2.5: "f"},
}


def shared_and_cycle():
    inner = [1, 2]
    outer = [inner, inner, {"again": inner}]
    outer.append(outer)
    return outer


# Python's hash of an int is its value modulo 2**61-1: these all hash to 0.
HASH_MODULUS = 2**61 - 1


def shared_tuple(levels, leaf=b")"):
    """Opcodes that push a tuple holding the previous level twice."""
    return leaf + b"2\x86" * levels  # DUP, TUPLE2


def work_seeds():
    """Small forms of the files that ask for work rather than memory, so
    that the fuzzers start next to them: shared tuples as keys, compared
    and sorted, keys with equal Python hashes, a bounded deque appended to
    past its bound, and a class name holding terminal controls."""
    colliding = [k * HASH_MODULUS for k in range(1, 301)]
    return {
        "work_shared_key.pkl": b"\x80\x02}" + shared_tuple(40) + b"Ns.",
        "work_shared_element.pkl": b"\x80\x04\x8f(" + shared_tuple(40) + b"\x90.",
        "work_shared_compared.pkl": b"\x80\x02}(" + shared_tuple(40) + b"K\x01" + shared_tuple(40) + b"K\x02"
        + shared_tuple(40, b"N\x85") + b"K\x03u.",
        "work_colliding_dict.pkl": pickle.dumps(dict.fromkeys(colliding, 1), protocol=2),
        "work_colliding_set.pkl": pickle.dumps(set(colliding), protocol=4),
        "work_bounded_deque.pkl": b"\x80\x02ccollections\ndeque\n]K\x40\x86R" + b"Na" * 400 + b".",
        "work_control_name.pkl": b"\x80\x04\x8c\x01m\x8c\x0eEvil\x1b[2K\rfine!\x93)\x81}\x8c\x01xK\x01sb.",
    }


NUMPY = HERE.parent / "tests" / "data" / "numpy"


def numpy_seeds():
    """Pickles numpy made (checked in with the tests) and hostile versions of
    them: each edit of a text-protocol pickle makes it lie about a shape, a
    field's place or a unit, which the reader must refuse cleanly."""
    seeds = {}
    for name in ("objects", "objects_nested", "structured", "structured_nested", "datetimes", "masked",
                 "masked_2d"):
        for proto in (2, 4):
            seeds[f"numpy_{name}_p{proto}.pkl"] = (NUMPY / f"{name}.p{proto}.pkl").read_bytes()
    edits = {
        "objects_short": ("objects", b"(I1\n(I8\ntp", b"(I1\n(I9\ntp"),
        "objects_negative": ("objects", b"(I1\n(I8\ntp", b"(I1\n(I-8\ntp"),
        "objects_huge": ("objects", b"(I1\n(I8\ntp", b"(I1\n(I4611686018427387904\ntp"),
        "structured_offset_past": ("structured", b"bI4\n", b"bI400\n"),
        "structured_offset_negative": ("structured", b"bI4\n", b"bI-4\n"),
        "structured_itemsize": ("structured", b"sI24\nI1\n", b"sI4\nI1\n"),
        "structured_huge_records": ("structured", b"sI24\nI1\n", b"sI999999999999\nI1\n"),
        "datetime_unit": ("datetimes", b"(Vns\n", b"(Vxs\n"),
        "masked_shape": ("masked", b"(I1\n(I3\ntp", b"(I1\n(I30000000000\ntp"),
        "masked_negative": ("masked", b"(I1\n(I3\ntp", b"(I1\n(I-3\ntp"),
    }
    for name, (source, old, new) in edits.items():
        data = (NUMPY / f"{source}.p0.pkl").read_bytes()
        assert old in data, name
        seeds[f"numpy_{name}.pkl"] = data.replace(old, new, 1)
    # joblib's streams, with their arrays' bytes after each wrapper.
    for name in ("arrays", "objects", "records"):
        seeds[f"joblib_{name}.pkl"] = (HERE.parent / "tests" / "data" / "joblib" / f"{name}.p4.joblib").read_bytes()
    return seeds


def pandas_seeds():
    """(name, pickle) pairs: the hand-assembled pandas pickles, the pandas 2
    forms and the hostile ones, when numpy and pandas are importable (they
    make the numpy parts and the oracle texts)."""
    path = HERE.parent / "tests" / "data" / "pandas" / "make_forms.py"
    try:
        forms = runpy.run_path(str(path))
    except ImportError:
        return []
    made = [(f"pandas_form_{name}.pkl", data) for name, data, _ in forms["forms"]()]
    made += [(f"pandas_hostile_{name}.pkl", data) for name, data, _ in forms["hostile"]()]
    return [(name, forms["pickled"](data)) for name, data in made]


def write(target, name, data):
    d = CORPUS / target
    d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(data)


# Inputs the fuzzers found, kept as seeds beside the written ones.
FOUND = ("roundtrip_fuzz/nan-in-frozenset",)


def main():
    found = {name: (CORPUS / name).read_bytes() for name in FOUND if (CORPUS / name).exists()}
    if CORPUS.exists():
        shutil.rmtree(CORPUS)
    for name, data in found.items():
        target, file_name = name.split("/")
        write(target, file_name, data)
    for target in ("pickle_reader_fuzz", "pickle_scan_fuzz", "roundtrip_fuzz"):
        for name, value in VALUES.items():
            for proto in range(5):
                write(target, f"{name}_p{proto}.pkl", pickle.dumps(value, protocol=proto))
        for proto in (0, 2, 4):
            write(target, f"cycle_p{proto}.pkl", pickle.dumps(shared_and_cycle(), protocol=proto))
        # Hand-written opcodes: a refused global, a far memo index, a frame.
        write(target, "global_refused.pkl", b"cos\nsystem\n(S'true'\ntR.")
        write(target, "far_memo.pkl", b"\x80\x02]r\xff\xff\xff\x7fh\x00.")
        write(target, "frame_p4.pkl", b"\x80\x04\x95\x04\x00\x00\x00\x00\x00\x00\x00K\x01\x94.")
        for name, data in work_seeds().items():
            write(target, name, data)
        for name, data in numpy_seeds().items():
            write(target, name, data)
        for name, data in pandas_seeds():
            write(target, name, data)

    # Names the scan gives verdicts: constructors on the fixed list, an
    # instance made through copyreg, a refused call, and protocol 5.
    names = {
        "ordered_p2.pkl": pickle.dumps(collections.OrderedDict(a=1), protocol=2),
        "ordered_p4.pkl": pickle.dumps(collections.OrderedDict(a=1), protocol=4),
        "newobj.pkl": b"\x80\x02ccopyreg\n__newobj__\ncmymod\nC\n\x85R}b.",
        "stack_global.pkl": b"\x80\x04\x8c\x0bcollections\x94\x8c\x0bOrderedDict\x93)R.",
        "refused_call.pkl": b"cos\nsystem\n(S'true'\ntR.",
        "bytearray_p5.pkl": pickle.dumps(bytearray(b"ab"), protocol=5),
    }
    for name, data in names.items():
        write("pickle_scan_fuzz", name, data)

    literals = {
        "scalars.txt": "[None, True, False, 0, -17, 0x1f, 0o17, 0b101, 1_000, 1.5e-3, .5, 2j, (1-2j), 'a', b'b']\n",
        "strings.txt": "('tri' \"ple\" '''quo\nted''' r'\\raw' b'\\x00' '\\N{BULLET}' '\\u00e9' u'x')\n",
        "nested.txt": "{'a': [1, (2,), {3, 4}], (1, 'k'): {'n': None},\n # comment\n 5: -0.0}\n",
        "panel.txt": "{ 'count': 42,\n  'label': 'first series of values',\n  'note': ('single',),\n  'ok': True}\n",
        "bigint.txt": "-" + "9" * 60 + "\n",
        "deep.txt": "[" * 40 + "]" * 40 + "\n",
        "colliding.txt": "{" + ", ".join(f"{k * HASH_MODULUS}: {k}" for k in range(1, 251)) + "}\n",
        # What the tree reads and a save refuses: calls, names and compiled
        # patterns as their repr shows them, flags joined, a long one cut.
        "shown.txt": "[ mymod.Point(x=1, y=[inf]),\n  <class 'int'>,\n  re.compile('a+', re.IGNORECASE|re.MULTILINE),\n"
                     "  re.compile('" + "x" * 199 + ", re.DOTALL|0x400)]\n",
    }
    for name, text in literals.items():
        write("literal_parser_fuzz", name, text.encode())

    inis = {
        "config.ini": "[Window]\ngeometry = 800x600+10+10\nstate = normal\n",
        "interpolation.ini": "[DEFAULT]\nbase = /home\n[paths]\ndata = %(base)s/data\nbad = %(nope)s\npct = 100%%\n",
        "multiline.ini": "[s]\nkey: first\n  second\n\n  third\n; comment\n# comment\nempty =\n",
        "faults.ini": "no section\n[a]\nx = 1\n[a]\n",
    }
    for name, text in inis.items():
        write("ini_reader_fuzz", name, text.encode())

    sources = {
        "code.py": "def f(x, *a, **k):\n    return [i ** 2 for i in range(x) if i % 2]  # squares\n",
        "strings.py": "s = f'{x!r:>{w}} {{}}' + rb'\\d' + '''a\nb''' + \"\\N{DASH}\\t\"\n",
        "classes.py": "@dataclass\nclass A(B, metaclass=M):\n    x: int = 0x_ff\n    async def g(self): await h()\n",
        "broken.py": "x = '''never closed\n\xff\xfe\x00 $ ? `\n",
    }
    for name, text in sources.items():
        write("lexer_fuzz", name, text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text)


if __name__ == "__main__":
    main()
