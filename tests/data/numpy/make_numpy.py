#!/usr/bin/env python3
"""Writes pickles of numpy arrays, scalars and dtypes with the texts the
viewer should show for them.

Usage: make_numpy.py OUT_DIR                   the checked-in fixtures
       make_numpy.py --random SEED COUNT OUT_DIR   COUNT random values

Each value is pickled in protocols 0 to 4 (numpy's protocol-5 form needs
protocol 5, which the viewer refuses). OUT_DIR/manifest.tsv lists one
pickle a line with two files: the panel text, which is
pprint.PrettyPrinter(indent=2).pformat of the value CPython loads, and the
one-line text, which is that value's repr with numpy's line width unbounded
and the line breaks between rows made ", ".

The texts are those of numpy 2.1: the numpy 2 scalar reprs (np.float64(1.5),
np.True_), the dtype shown for arrays of non-native byte order, no shape for
summarised arrays.  The fixtures also hold pickles of numpy values the
viewer refuses, listed in OUT_DIR/refused.tsv with a part of the failure
text, and one pickle of numpy's protocol-5 form (protocol5.pkl).  Any numpy from 1.24 on serves as the oracle: older ones
are brought to those reprs below, newer ones are asked for them with
legacy='2.1'."""
import dataclasses
import os
import pickle
import pprint
import random
import re
import sys
import types

import numpy as np

NUMPY = tuple(int(p) for p in re.findall(r"\d+", np.__version__)[:2])

if NUMPY >= (2, 2):
    np.set_printoptions(legacy="2.1")
elif NUMPY < (1, 25):
    # numpy 1.25 started to show the dtype of an array of non-native byte
    # order, which numpy 1.24 writes as if it were native.
    from numpy.core import arrayprint as _ap

    _implied, _short = _ap.dtype_is_implied, _ap.dtype_short_repr

    def _dtype_is_implied(dtype):
        dtype = np.dtype(dtype)
        return dtype.isnative and _implied(dtype)

    def _dtype_short_repr(dtype):
        dtype = np.dtype(dtype)
        if dtype.names is None and not dtype.isnative and not issubclass(dtype.type, np.flexible):
            return "'%s'" % dtype.str
        return _short(dtype)

    _ap.dtype_is_implied, _ap.dtype_short_repr = _dtype_is_implied, _dtype_short_repr


def scalar_repr(x):
    """repr() of a numpy scalar as numpy 2 writes it."""
    if NUMPY >= (2, 0):
        return repr(x)
    if isinstance(x, (np.datetime64, np.timedelta64)):
        return "np." + repr(x)[len("numpy."):]
    if isinstance(x, np.bool_):
        return "np.True_" if x else "np.False_"
    if isinstance(x, np.str_):
        return "np.str_(%r)" % str(x)
    if isinstance(x, np.bytes_):
        return "np.bytes_(%r)" % bytes(x)
    text = repr(x)
    if isinstance(x, np.complexfloating) and text.startswith("("):
        text = text[1:-1]
    return "np.%s(%s)" % (x.dtype.name, text)


shapes = types.ModuleType("shapes")
sys.modules["shapes"] = shapes


class Holder:
    """A class instance holding numpy values: the viewer writes it as pprint
    writes a dataclass named module.qualname."""

    def __init__(self, **attrs):
        self.__dict__.update(attrs)


Holder.__module__ = "shapes"
shapes.Holder = Holder


class Shown:
    """Stands for a numpy value in the structures pprint lays out: pprint
    writes any object of a type it doesn't know by its repr."""

    def __init__(self, text):
        self.text = text

    def __repr__(self):
        return self.text


def mirror(v, line):
    if isinstance(v, np.ndarray):
        if not line:
            return Shown(repr(v))
        with np.printoptions(linewidth=sys.maxsize):
            text = re.sub(r",\n+ *", ", ", repr(v))
        if isinstance(v, np.ma.MaskedArray):
            text = re.sub(r"^masked_array\(\n +", "masked_array(", text)
        return Shown(text)
    if isinstance(v, np.generic):
        return Shown(scalar_repr(v))
    if isinstance(v, Holder):
        fields = {k: mirror(x, line) for k, x in vars(v).items()}
        cls = dataclasses.make_dataclass("M", list(fields))
        cls.__qualname__ = cls.__name__ = "shapes.Holder"
        return cls(**fields)
    if isinstance(v, dict):
        return {k: mirror(x, line) for k, x in v.items()}
    if isinstance(v, list):
        return [mirror(x, line) for x in v]
    if isinstance(v, tuple):
        return tuple(mirror(x, line) for x in v)
    return v


def texts(value):
    return pprint.PrettyPrinter(indent=2).pformat(mirror(value, False)), repr(mirror(value, True))


OFFSETS = {"names": ["x", "y"], "formats": ["u1", ">i2"], "offsets": [0, 4], "itemsize": 8}


def objects(items, shape=None):
    """An object array of the items as given, whatever they hold, in C order."""
    a = np.empty(len(items), dtype=object)
    for k, item in enumerate(items):
        a[k] = item
    return a.reshape(shape or (len(items),))


LONG = "a text long enough to push its container past the right margin"


def fixtures():
    ar = np.arange
    return {
        "ints": np.array([1, 2, 3]),
        "int32": np.array([1, 2, 3], dtype=np.int32),
        "negative_ints": np.array([-5, 100, 7], dtype=np.int16),
        "uint64_max": np.array([0, 2 ** 64 - 1], dtype=np.uint64),
        "int64_min": np.array([-(2 ** 63), 2 ** 63 - 1]),
        "matrix": np.array([[1.0, 2.0], [3.0, 4.0]]),
        "cube": ar(24).reshape(2, 3, 4),
        "empty": np.array([], dtype=np.float64),
        "empty_2d": np.zeros((0, 3)),
        "empty_str": np.zeros((2, 0), dtype="U3"),
        "zero_dim": np.array(5),
        "zero_dim_float32": np.array(2.5, dtype=np.float32),
        "zero_dim_bool": np.array(True),
        "zero_dim_bytes": np.array(b"ab\x00"),
        "strs": np.array(["a", "bc"]),
        "strs_unicode": np.array(["é", "日本語", "it's", 'say "hi"', "tab\there", "\U0001f600"]),
        "bytes": np.array([b"x"]),
        "bytes_mixed": np.array([b"\x00\xff", b"a'b", b"\\"]),
        "bools": np.array([True, False, True]),
        "floats": np.array([1.0, 0.5, np.nan, -np.inf]),
        "floats_sci": np.array([1e100, 1.0, np.nan]),
        "floats_small": np.array([0.1, 1.2345678e-5], dtype=np.float32),
        "floats_round": np.array([1 / 3, 2 / 3, 10.0]),
        "floats_neg_zero": np.array([-0.0, 0.0, 1.5]),
        "float16": np.array([0.1, 65504, -2.5e-5, 6e-8], dtype=np.float16),
        "complex": np.array([1 + 2j, 3.5 - 1e-3j]),
        "complex64": np.array([1 + 1j, np.nan + np.inf * 1j, -0.0 - 2j], dtype=np.complex64),
        "big_endian": np.array([[1, 2], [3, 4]], dtype=">i4"),
        "big_endian_float": np.array([1.5, -2.0], dtype=">f8"),
        "big_endian_str": np.array(["ab", "c"], dtype=">U2"),
        "fortran": np.asfortranarray(ar(6, dtype=">i2").reshape(2, 3)),
        "fortran_3d": np.asfortranarray(ar(24.0).reshape(2, 3, 4)),
        "summarised": ar(2000),
        "summarised_2d": ar(3000.0).reshape(30, 100),
        "summarised_3d": ar(2 * 300 * 4, dtype=np.int8).reshape(2, 300, 4),
        "wrapped": ar(40) * 1000,
        "wrapped_strs": np.array(["word%d" % k for k in range(30)]),
        "scalars": [np.float64(1.5), np.float32(0.1), np.float16(1e-5), np.int32(3), np.uint8(255),
                    np.int64(-7), np.True_, np.False_, np.complex128(1 + 2j), np.complex64(2j),
                    np.float64(1e16), np.float64(np.nan), np.float64(-np.inf), np.float32(1e-4)],
        "text_scalars": [np.str_("a"), np.str_("it's"), np.bytes_(b"a"), np.bytes_(b"")],
        "dtypes": [np.dtype("f8"), np.dtype(">i4"), np.dtype("U2"), np.dtype("S3"), np.dtype("?"),
                   np.dtype("c8"), np.dtype("f2"), np.dtype("u1")],
        "in_dict": {"x": np.array([[1, 2], [3, 4]]), "s": np.float64(1.5), "name": LONG,
                    "rows": [np.arange(3), np.arange(30)]},
        "in_list": [np.arange(5), LONG, np.zeros((2, 2), dtype=np.float32)],
        "shared": [np.arange(3)] * 3,
        "objects": np.array([1, "a", None, 2.5, [1, 2], {"k": (3,)}, b"\x00", 2 ** 70], dtype=object),
        "objects_2d": np.asfortranarray(objects(["x", 1, None, "it's", [], {}], (3, 2))),
        "objects_nested": objects([np.arange(30) * 1000, "x", [np.arange(3)]]),
        "objects_empty": [np.array([], dtype=object), np.array("zero", dtype=object),
                          np.zeros((2, 0), dtype=object), np.dtype(object)],
        "objects_wrapped": np.array(["column %d" % k for k in range(12)], dtype=object),
        "objects_shared": objects([[1, 2]] * 3 + [LONG]),
        "objects_summarised": np.array(list(range(1500)), dtype=object),
        "datetimes": np.array(["2020-01-01T00:00:00.000000000", "NaT"], dtype="M8[ns]"),
        "datetime_units": [np.array([-1, 0, 1234567, "NaT"], dtype="M8[%s]" % unit)
                           for unit in ("Y", "M", "W", "D", "h", "m", "s", "ms", "us", "ns", "ps", "fs", "as")],
        "datetime_extremes": [np.array([-(2 ** 62)], dtype="M8[D]"), np.array([2 ** 62, 1], dtype=">M8[s]"),
                              np.array([0, 10 ** 6], dtype="M8[25s]"), np.array([-10 ** 6], dtype="M8[Y]"),
                              np.array(["NaT"], dtype="M8"), np.array(["2021-03-04"], dtype="M8[D]")],
        "timedeltas": [np.array([1, 2, -3], dtype="m8[h]"), np.array([1, "NaT", 10 ** 12], dtype="m8[ms]"),
                       np.array([1, "NaT"], dtype="m8"), np.array(["NaT", "NaT"], dtype="m8[3D]"),
                       np.array([5], dtype=">m8[us]")],
        "time_scalars": [np.datetime64("2020-01-01"), np.datetime64("2020-01-01T05", "h"), np.datetime64("NaT"),
                         np.datetime64(10, "25s"), np.datetime64("NaT", "h"), np.datetime64(-1, "ns"),
                         np.timedelta64(5), np.timedelta64("NaT", "s"), np.timedelta64(3, "25s"),
                         np.timedelta64(-5, "s")],
        "time_dtypes": [np.dtype("M8[ns]"), np.dtype(">m8[us]"), np.dtype("M8"), np.dtype("m8[25s]")],
        "time_summarised": np.arange(2000).astype("M8[D]"),
        "structured": np.array([(1, 2.5, "ab"), (3, -1, "")], dtype=[("a", "<i4"), ("b", "f8"), ("c", "U3")]),
        "structured_offsets": np.array([(1, 2), (255, -3)], dtype=OFFSETS),
        "structured_aligned": [np.array([(1, 0.5)], dtype=np.dtype([("a", "<i4"), ("b", "f8")], align=True)),
                               np.dtype([("a", "<i4"), ("b", "f8")], align=True),
                               np.dtype([("a", "i1"), ("b", ">i2")], align=True)],
        "structured_nested": np.array([((-1, True), b"x"), ((7, False), b"yz")],
                                      dtype=[("n", [("p", "i1"), ("q", "?")]), ("s", "S2")]),
        "structured_one_field": np.array([(1.5,), (2.0,)], dtype=[("only", "f4")]),
        "structured_2d": np.array([[("2020-01-01", True), ("NaT", False)], [("1999-12-31", True), ("NaT", True)]],
                                  dtype=[("when", "M8[D]"), ("ok", "?")]),
        "structured_zero_dim": np.array((5, "é"), dtype=[("n", "u2"), ("t", ">U1")]),
        "structured_dtypes": [np.dtype([("a", "<i4"), ("b", "f8")]), np.dtype(OFFSETS),
                              np.dtype([("m", "M8[ns]"), ("c", "c8"), ("o", "?"), ("v", "V3")])],
        "structured_summarised": np.zeros(1500, dtype=[("a", "i2"), ("b", "f4")]),
        "masked": np.ma.masked_array([1, 2, 3], [0, 1, 0]),
        "masked_2d": np.ma.masked_array([[1.5, 2], [3, 4]], [[0, 1], [0, 0]]),
        "masked_one_row": np.ma.masked_array([[1, 2, 3]], [[0, 1, 0]], dtype="i2"),
        "masked_fills": [np.ma.masked_array([1.0, 2.0], fill_value=3.5),
                         np.ma.masked_array([1, 2], [1, 1], fill_value=-5),
                         np.ma.masked_array(["a", "bc"], [1, 0]), np.ma.masked_array([b"x"], [0]),
                         np.ma.masked_array([True, False], [1, 0]), np.ma.masked_array([1 + 2j, 3], [0, 1]),
                         np.ma.masked_array([1.5, 0.1], [1, 0], dtype=np.float32),
                         np.ma.masked_array([7], dtype=np.int8), np.ma.masked_array([7], dtype=np.uint16),
                         np.ma.masked_array([0.5], dtype=np.float16)],
        "masked_rows": np.ma.masked_array(np.arange(450).reshape(150, 3), np.arange(450).reshape(150, 3) % 7 == 0),
        "masked_edges": [np.ma.masked_array(5.0, True), np.ma.masked_array([], dtype=float),
                         np.ma.masked_array(np.zeros((2, 0))), np.ma.masked_array(np.arange(12).reshape(3, 4).T)],
        "masked_summarised": np.ma.masked_array(np.arange(2000), np.arange(2000) % 3 == 0),
        "in_instance": Holder(grid=np.arange(12.0).reshape(3, 4), label=LONG, scale=np.float32(2.5)),
    }


def refused():
    """numpy values of the kinds the viewer doesn't rebuild, with a part of
    the text each failure gives."""
    longdouble = np.dtype(np.longdouble).str[1:]
    out = {
        "structured_scalar": (np.zeros(2, dtype=[("a", "<i4"), ("b", "f8")])[0],
                              "numpy structured and void scalars are not rebuilt"),
        "void_array": (np.zeros(2, dtype="V3"), "numpy void arrays without fields are not rebuilt"),
        "subarray_dtype": (np.dtype(("i4", (2,))), "numpy sub-array dtypes are not supported"),
        "object_field": (np.zeros(1, dtype=[("o", "O")]), "numpy structured dtypes with object fields"),
        "matrix": (np.matrix([[1, 2]]), "numpy array subclass 'numpy.matrix' is not rebuilt"),
        "record_array": (np.rec.array([(1, 2.0)], dtype=[("a", "i4"), ("b", "f8")]),
                         "numpy array subclass 'numpy.recarray' is not rebuilt"),
        "random_generator": (np.random.default_rng(0),
                             "calls 'numpy.random._pickle.__generator_ctor', which is not rebuilt"),
        "masked_records": (np.ma.masked_array(np.zeros(2, dtype=[("a", "i4")])),
                           "numpy masked arrays of dtype '|V4' are not rebuilt"),
    }
    if np.dtype(np.longdouble).itemsize > 8:
        out["longdouble_array"] = (np.array([1.5], dtype=np.longdouble),
                                   "numpy dtype '%s' (long double) is not supported" % longdouble)
    return out


def write_refused(out):
    with open(os.path.join(out, "refused.tsv"), "w") as f:
        for name, (value, text) in refused().items():
            pkl = name + ".pkl"
            with open(os.path.join(out, pkl), "wb") as p:
                p.write(pickle.dumps(value, protocol=2))
            f.write(pkl + "\t" + text + "\n")
    with open(os.path.join(out, "protocol5.pkl"), "wb") as p:
        p.write(pickle.dumps(np.arange(6, dtype="<i2").reshape(2, 3), protocol=5))


def random_dtype(rng):
    kind = rng.choice(["?", "i1", "i2", "i4", "i8", "u1", "u2", "u4", "u8", "f2", "f4", "f8", "f8", "f4",
                       "c8", "c16", "S", "U"])
    if kind in ("S", "U"):
        kind += str(rng.randint(1, 6))
    if rng.random() < 0.1:
        units = ["Y", "M", "W", "D", "h", "m", "s", "ms", "us", "ns", "ps", "fs", "as"]
        count = rng.choice(["", "", "", "5", "25"])
        kind = "%s8[%s%s]" % (rng.choice("Mm"), count, rng.choice(units))
    dt = np.dtype(kind)
    if dt.itemsize > 1 and kind != "?" and not kind.startswith("S") and rng.random() < 0.3:
        dt = dt.newbyteorder()
    return dt


def random_float(rng, dt):
    r = rng.random()
    if r < 0.15:
        return rng.choice([0.0, -0.0, np.nan, np.inf, -np.inf, 1.0, 0.5])
    if r < 0.3:
        return float(rng.randint(-1000, 1000))
    if r < 0.45:
        # Any bit pattern of the width: subnormals, huge and tiny values.
        bits = rng.getrandbits(8 * dt.itemsize)
        return np.frombuffer(bits.to_bytes(dt.itemsize, "little"), dtype="<f%d" % dt.itemsize)[0]
    scale = rng.choice([1, 1, 1, 1e-3, 1e-6, 1e5, 1e9, 1e-12, 1e20])
    return rng.uniform(-1, 1) * scale


def random_text(rng, n):
    alphabet = "ab c'\"\\\t\né€日\x00\x7f\U0001f600\u200b"
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(0, n)))


def random_object(rng, depth=0):
    r = rng.random()
    if r < 0.2:
        return rng.choice([None, True, False, rng.randint(-10, 10), rng.getrandbits(80) - (1 << 79)])
    if r < 0.4:
        return float(random_float(rng, np.dtype("f8")))
    if r < 0.65:
        return random_text(rng, 12)
    if r < 0.7:
        return bytes(rng.getrandbits(8) for _ in range(rng.randint(0, 4)))
    if depth > 1:
        return rng.randint(0, 100)
    items = [random_object(rng, depth + 1) for _ in range(rng.randint(0, 3))]
    if r < 0.8:
        return items
    if r < 0.9:
        return tuple(items)
    return {random_text(rng, 3): x for x in items}


def random_object_array(rng):
    r = rng.random()
    if r < 0.1:
        shape = ()
    elif r < 0.2:
        shape = (rng.randint(1001, 1500),)
    else:
        shape = tuple(rng.randint(0, 5) for _ in range(rng.randint(1, 3)))
    n = int(np.prod(shape))
    a = np.empty(n, dtype=object)
    for k in range(n):
        a[k] = random_object(rng)
    a = a.reshape(shape)
    if len(shape) > 1 and rng.random() < 0.3:
        a = np.asfortranarray(a)
    return a


def random_shape(rng):
    r = rng.random()
    if r < 0.1:
        return ()
    if r < 0.25:
        return (rng.randint(1001, 3000),)
    if r < 0.35:
        return (rng.randint(5, 40), rng.randint(26, 60))
    return tuple(rng.randint(0, 6) for _ in range(rng.randint(1, 4)))


def random_struct_array(rng):
    """Records of a few fields of the scalar kinds, packed, aligned or spread
    out, sometimes with a nested record."""
    fields = [("f%d" % k, random_dtype(rng)) for k in range(rng.randint(1, 3))]
    if rng.random() < 0.2:
        fields.append(("inner", np.dtype([("x", random_dtype(rng)), ("y", random_dtype(rng))])))
    if rng.random() < 0.3:
        dt = np.dtype(fields, align=rng.random() < 0.5)
    else:
        offsets, at = [], 0
        for _, f in fields:
            at += rng.choice([0, 0, 1, 3])
            offsets.append(at)
            at += f.itemsize
        dt = np.dtype({"names": [n for n, _ in fields], "formats": [f for _, f in fields], "offsets": offsets,
                       "itemsize": at + rng.choice([0, 2])})
    shape = random_shape(rng)
    a = np.zeros(shape, dtype=dt)
    for name, f in fields:
        a[name] = random_array(rng, f, shape) if f.names is None else random_struct_column(rng, f, shape)
    return a


def random_struct_column(rng, dt, shape):
    a = np.zeros(shape, dtype=dt)
    for name in dt.names:
        a[name] = random_array(rng, dt[name], shape)
    return a


def random_array(rng, dt=None, shape=None):
    if dt is None:
        r = rng.random()
        if r < 0.12:
            return random_object_array(rng)
        if r < 0.2:
            return random_struct_array(rng)
        if r < 0.26:
            return random_masked_array(rng)
        dt = random_dtype(rng)
        shape = random_shape(rng)
    n = int(np.prod(shape))
    native = dt.newbyteorder("=")
    if dt.kind == "b":
        flat = [rng.random() < 0.5 for _ in range(n)]
    elif dt.kind in "iu":
        info = np.iinfo(dt)
        small = rng.random() < 0.5
        lo, hi = (max(info.min, -100), min(info.max, 100)) if small else (info.min, info.max)
        flat = [rng.randint(lo, hi) for _ in range(n)]
    elif dt.kind == "f":
        flat = [random_float(rng, native) for _ in range(n)]
    elif dt.kind == "c":
        part = np.dtype("f%d" % (dt.itemsize // 2))
        flat = [complex(random_float(rng, part), random_float(rng, part)) for _ in range(n)]
    elif dt.kind in "Mm":
        top = 10 ** rng.choice([1, 3, 6, 9, 12])
        flat = [-(2 ** 63) if rng.random() < 0.1 else rng.randint(-top, top) for _ in range(n)]
        return np.array(flat, dtype=np.int64).view(native).astype(dt).reshape(shape)
    elif dt.kind == "S":
        flat = [bytes(rng.getrandbits(8) for _ in range(rng.randint(0, dt.itemsize))) for _ in range(n)]
    else:
        flat = [random_text(rng, dt.itemsize // 4) for _ in range(n)]
    with np.errstate(all="ignore"):
        a = np.array(flat, dtype=native).astype(dt).reshape(shape)
    if len(shape) > 1 and rng.random() < 0.3:
        a = np.asfortranarray(a)
    return a


def random_value(rng):
    r = rng.random()
    if r < 0.7:
        return random_array(rng)
    a = random_array(rng)
    if r < 0.85 and a.size and a.dtype.names is None and not isinstance(a, np.ma.MaskedArray):  # the viewer reads no structured scalar
        return a.flat[rng.randrange(a.size)]
    return {"array": a, "dtype": a.dtype, "items": [random_array(rng) for _ in range(rng.randint(0, 3))]}


def sweeps():
    """Every float16, and random float32 and float64 bit patterns: each alone
    as a scalar, and in arrays of a few mixed magnitudes."""
    rng = random.Random(16)
    half = np.arange(1 << 16, dtype=np.uint16).view(np.float16)
    single = np.array([rng.getrandbits(32) for _ in range(2000)], dtype=np.uint32).view(np.float32)
    double = np.array([rng.getrandbits(64) for _ in range(2000)], dtype=np.uint64).view(np.float64)
    out = {}
    for name, values in (("half", half), ("single", single), ("double", double)):
        out["sweep_%s_scalars" % name] = list(values)
        mixed = values[np.random.default_rng(16).permutation(len(values))]
        out["sweep_%s_arrays" % name] = [mixed[k:k + 4] for k in range(0, len(mixed), 4)]
    return out


def has_masked(v):
    if isinstance(v, np.ma.MaskedArray):
        return True
    if isinstance(v, dict):
        v = list(v.values())
    return isinstance(v, (list, tuple)) and any(has_masked(x) for x in v)


def with_masked_loaded(v):
    if isinstance(v, np.ma.MaskedArray):
        return pickle.loads(pickle.dumps(v, protocol=2))
    if isinstance(v, dict):
        return {k: with_masked_loaded(x) for k, x in v.items()}
    if isinstance(v, list):
        return [with_masked_loaded(x) for x in v]
    if isinstance(v, tuple):
        return tuple(with_masked_loaded(x) for x in v)
    return v


def random_masked_array(rng):
    while True:
        a = random_array(rng)
        if a.dtype.kind in "biufcSU" and a.dtype.isnative:
            break
    mask = np.array([rng.random() < 0.3 for _ in range(a.size)], dtype=bool).reshape(a.shape)
    return np.ma.masked_array(a, mask)


def write(out, values, protocols):
    os.makedirs(out, exist_ok=True)
    rows = []
    for name, value in values.items():
        # A masked array comes back from its pickle with a mask of its own
        # where it had none: its texts are those of the loaded value.
        panel, line = texts(with_masked_loaded(value) if has_masked(value) else value)
        with open(os.path.join(out, name + ".txt"), "w", encoding="utf-8") as f:
            f.write(panel)
        with open(os.path.join(out, name + ".line"), "w", encoding="utf-8") as f:
            f.write(line)
        for proto in protocols(name):
            pkl = "%s.p%d.pkl" % (name, proto)
            with open(os.path.join(out, pkl), "wb") as f:
                f.write(pickle.dumps(value, protocol=proto))
            rows.append((pkl, name + ".txt", name + ".line"))
    with open(os.path.join(out, "manifest.tsv"), "w") as f:
        for row in rows:
            f.write("\t".join(row) + "\n")


def main():
    if sys.argv[1] == "--random":
        seed, count, out = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
        rng = random.Random(seed)
        values = {"random%03d" % k: random_value(rng) for k in range(count)}
        values.update(sweeps())
        write(out, values, lambda name: [2] if name.startswith("sweep") else [rng.randrange(5)])
    else:
        # Large values in the two binary forms only: text protocols add bulk
        # and nothing new.
        large = ("summarised", "objects_summarised", "time_summarised", "structured_summarised", "masked_summarised")
        write(sys.argv[1], fixtures(), lambda name: (2, 4) if name.startswith(large) else range(5))
        write_refused(sys.argv[1])


if __name__ == "__main__":
    main()
