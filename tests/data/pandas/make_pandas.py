#!/usr/bin/env python3
"""Writes pickles of pandas values with the texts the viewer should show.

Usage: make_pandas.py OUT_DIR                     the checked-in fixtures
       make_pandas.py --random SEED COUNT OUT_DIR COUNT random frames and series
       make_pandas.py --big ROWS OUT_FILE         one mixed frame of ROWS rows

Each value is pickled by pandas in protocols 2 and 4. OUT_DIR/manifest.tsv
lists one pickle a line with the file holding its panel text, which is
pprint.PrettyPrinter(indent=2).pformat of the value pandas loads, with
pandas' default display options in a script whose terminal is 80 columns
wide. The oracle is pandas 1.5 (Debian 12's python3-pandas).

The hand-built pickles of the forms pandas 2 writes, and the hostile ones,
come from make_forms.py."""
import datetime
import os
import pickle
import pprint
import random
import sys
import zoneinfo

# pandas asks the terminal for its size; a script run from one must not
# see another width than a script run from a pipe.
os.environ["COLUMNS"] = "80"
os.environ["LINES"] = "24"

import numpy as np
import pandas as pd
import pytz

PROTOCOLS = (2, 4)

PARIS = zoneinfo.ZoneInfo("Europe/Paris")


def fixed(hours, name=None):
    delta = datetime.timedelta(hours=hours)
    return datetime.timezone(delta) if name is None else datetime.timezone(delta, name)


def fixtures():
    """(name, value) pairs."""
    rng = np.random.RandomState(7)
    out = [
        ("series_float", pd.Series([1.5, 2.0, np.nan], name="x")),
        ("series_int_long", pd.Series(np.arange(100))),
        ("series_bool", pd.Series([True, False, True])),
        ("series_empty", pd.Series([], dtype="float64")),
        ("series_small_floats", pd.Series([1e-8, 1.0, 2.5])),
        ("series_large_floats", pd.Series([1e10, 1.5, -3.25])),
        ("series_inf", pd.Series([np.inf, -np.inf, 1.0])),
        ("series_float32", pd.Series(np.array([0.1, 2.5, 3], dtype="float32"))),
        ("series_uint8", pd.Series(np.array([1, 255, 7], dtype="uint8"), name=3)),
        ("series_int_index", pd.Series([1.25, 2.5], index=pd.Index([10, -20], name="k"))),
        ("series_float_index", pd.Series([1, 2, 3], index=[0.5, 1.25, 2.0])),
        ("series_range_step", pd.Series([1, 2, 3], index=pd.RangeIndex(10, 40, 10))),
        ("frame_floats", pd.DataFrame(np.arange(12.0).reshape(4, 3) / 7)),
        ("frame_mixed_numbers", pd.DataFrame({0: [1, 2, 3], 1: [True, False, True], 2: [1e10, 2, 3]})),
        ("frame_long", pd.DataFrame(rng.randn(100, 4))),
        ("frame_wide", pd.DataFrame(rng.randn(5, 30))),
        ("frame_wide_long", pd.DataFrame(rng.randn(100, 30))),
        ("frame_very_wide", pd.DataFrame(rng.randint(0, 1000, size=(3, 120)))),
        ("frame_nan", pd.DataFrame({0: [np.nan, 1.0], 1: [np.nan, np.nan]})),
        ("frame_fortran", pd.DataFrame(np.asfortranarray(rng.randn(3, 4)))),
        ("frame_named_index", pd.DataFrame({0: [1, 2]}, index=pd.Index([5, 6], name="row"))),
        ("frame_61_rows", pd.DataFrame(np.arange(61))),
        ("frame_60_rows", pd.DataFrame(np.arange(60))),
        ("frame_empty", pd.DataFrame()),
        ("frame_strings", pd.DataFrame({"a": [1.5, 2.0], "b": [1, 2], "c": ["x", "y"]})),
        ("frame_named_axes", pd.DataFrame({"name": ["alice", "bob"], "score": [1.5, np.nan]},
                                          index=pd.Index(["r1", "r2"], name="id"))),
        ("frame_named_columns", pd.DataFrame(np.zeros((3, 3)), columns=pd.Index(["a", "b", "c"], name="cols"))),
        ("frame_long_text", pd.DataFrame({"t": ["word " * 15, "short"], "n": [1, 2]})),
        ("series_objects", pd.Series(["a", None, np.nan, 1.5, 2, "tab\there", (1, "a"), ["x"], {"k": 1}],
                                     index=list("abcdefghi"), name="obj")),
        ("index_strings", pd.Index(["a", "b", "c"])),
        ("index_strings_long", pd.Index(list("abcdefghijklmnopqrstuvwxyz") * 2)),
        ("index_wide_strings", pd.Index(["x" * 30, "y" * 30, "z" * 30], name="w")),
        ("index_objects_summarised", pd.Index(range(150), dtype=object)),
        ("indexes", [pd.Index([1, 2, 3]), pd.RangeIndex(5, name="r"), pd.Index([1.5, 2])]),
        ("index_long", pd.Index(np.arange(200))),
        ("index_uint", pd.Index(np.array([1, 2], dtype="uint64"))),
        ("timestamps", [pd.Timestamp("2020-01-02 03:04:05.123456789"), pd.Timestamp("2021-03-04"),
                        pd.Timestamp("2021-03-04 05:06:07.25")]),
        ("timestamp_tz", [pd.Timestamp("2020-07-02", tz="Europe/Paris"), pd.Timestamp("2020-01-02", tz="UTC"),
                          pd.Timestamp("1999-12-31 23:00", tz="America/New_York")]),
        ("timedeltas", [pd.Timedelta("-1 h"), pd.Timedelta("1 days 02:00:00.5"), pd.Timedelta(0),
                        pd.Timedelta(1), pd.Timedelta("3 days")]),
        ("nat", pd.NaT),
        ("extremes", [pd.Timedelta.min, pd.Timedelta.max, pd.Timestamp.min, pd.Timestamp.max,
                      pd.Series([pd.Timedelta.min]), pd.Series([pd.Timestamp.min])]),
        ("frame_dates", pd.DataFrame({"t": pd.date_range("2020-01-01", periods=3),
                                      "u": pd.to_datetime(["2020-01-01 10:00", None, "2021-05-06 07:08:09.5"])})),
        ("datetime_index_freq", pd.DatetimeIndex(["2020-01-01", "2020-01-02"], freq="D")),
        ("series_hourly_long", pd.Series(pd.date_range("2020-01-01", periods=100, freq="H"))),
        ("frame_tz", pd.DataFrame({"t": pd.date_range("2020-01-01", periods=2, tz="UTC"),
                                   "p": pd.date_range("2020-03-29", periods=2, freq="12H", tz="Europe/Paris")})),
        ("series_timedeltas", pd.Series(pd.timedelta_range("1 day", periods=3, freq="7H"))),
        ("series_weekly_index", pd.Series([1, 2], index=pd.date_range("2020-01-01", periods=2, freq="W"))),
        ("datetime_index_tz_named", pd.date_range("2020-01-01", periods=3, freq="M", tz="America/New_York",
                                                  name="when")),
        ("series_timedeltas_nat", pd.Series(pd.to_timedelta(["1 days", None, "-2 days"]))),
        ("timedelta_index", pd.Index(pd.to_timedelta(["1 days 02:00:00", "3 min"]))),
        ("series_category", pd.Series(pd.Categorical(["a", "b", "a", None]))),
        ("frame_categories", pd.DataFrame({"c": pd.Categorical(["x", "y", "x"]), "n": pd.Categorical([1, 2, None]),
                                           "f": pd.Categorical([1.5, None, 2.25])})),
        ("categorical_ordered", pd.Categorical(["a", "b", "a"], ordered=True)),
        ("categorical_index", pd.CategoricalIndex(["a", "b", "a"])),
        ("series_many_categories", pd.Series(pd.Categorical(list("abcdefghijkl")))),
        ("frame_nullable_missing", pd.DataFrame({
            "i": pd.array([1, None, 3], dtype="Int64"), "f": pd.array([1.5, None, 2], dtype="Float64"),
            "b": pd.array([True, None, False], dtype="boolean"), "s": pd.array(["a", None, "c"], dtype="string")})),
        ("frame_nullable", pd.DataFrame({
            "i": pd.array([1, 2, 3], dtype="Int64"), "f": pd.array([1.5, 3, 2], dtype="Float64"),
            "b": pd.array([True, True, False], dtype="boolean"), "u": pd.array([1, 2, 3], dtype="UInt8")})),
        ("integer_array", pd.array([1, None], dtype="Int64")),
        ("series_string", pd.Series(pd.array(["x", None], dtype="string"), name="s")),
        ("frame_multiindex_rows", pd.DataFrame({"v": [1.5, 2, 3, 4]}, index=pd.MultiIndex.from_tuples(
            [("a", 1), ("a", 2), ("b", 1), ("b", 2)], names=["k", "n"]))),
        ("series_multiindex", pd.Series([1, 2, 3], index=pd.MultiIndex.from_tuples([("a", 1), ("a", 2), ("b", 1)]))),
        ("frame_multiindex_columns", pd.DataFrame(np.arange(8).reshape(2, 4),
                                                  columns=pd.MultiIndex.from_product([["a", "b"], [1, 2]]))),
        ("multiindex", pd.MultiIndex.from_tuples([("a", 1), ("a", 2), ("b", 1)])),
        ("multiindex_long_named", pd.MultiIndex.from_product([["aa", "b"], range(60)], names=["k", None])),
        ("multiindex_one_level", pd.MultiIndex.from_tuples([("a",)])),
        ("multiindex_wide", pd.MultiIndex.from_tuples([("a", "x" * 70), ("b", "y")])),
        ("multiindex_dates", pd.MultiIndex.from_arrays([pd.date_range("2020-01-01", periods=2), [1, 2]])),
        ("multiindex_missing", pd.MultiIndex.from_arrays([["a", None], [1.5, 2]], names=["x", "y"])),
        # Time zones alone, in Timestamps, indexes and columns.
        ("zones_pytz", [pytz.timezone("Europe/Paris"), pd.Timestamp("2020-07-01", tz="Europe/Paris").tzinfo,
                        pytz.timezone("America/New_York"), pd.Timestamp("2020-01-01", tz="Europe/London").tzinfo,
                        pytz.timezone("Etc/GMT+5"), pytz.utc]),
        ("zones_fixed", [pytz.FixedOffset(60), pytz.FixedOffset(-330), pytz.FixedOffset(0), fixed(2),
                         fixed(-5.5, "X"), datetime.timezone.utc]),
        ("timestamp_fixed_offsets", [pd.Timestamp("2020-01-01 10:00", tz=pytz.FixedOffset(60)),
                                     pd.Timestamp("2020-01-01 10:00", tz=fixed(2)),
                                     pd.Timestamp("2020-01-01 10:00", tz=fixed(2, "Zed")),
                                     pd.Timestamp("2020-01-01 10:00", tz=datetime.timezone.utc),
                                     pd.Timestamp("2020-01-01", tz=datetime.timezone(datetime.timedelta(seconds=7215)))]),
        ("datetime_index_fixed_offset", pd.date_range("2020-01-01", periods=3, tz=pytz.FixedOffset(120))),
        ("frame_fixed_offsets", pd.DataFrame({
            "a": pd.date_range("2020-01-01", periods=3, freq="7H", tz=pytz.FixedOffset(-90)),
            "b": pd.date_range("2020-01-01", periods=3, tz=fixed(5))})),
        ("series_fixed_offset", pd.Series(pd.date_range("2020-01-01", periods=2, tz=fixed(-3)), name="t")),
        ("frame_fixed_offset_columns", pd.DataFrame([[1, 2]], columns=pd.date_range("2020-01-01", periods=2,
                                                                                    tz=pytz.FixedOffset(60)))),
        ("timestamp_zoneinfo", [pd.Timestamp("2020-07-01 12:00", tz=PARIS),
                                pd.Timestamp("2020-07-01 12:00", tz=zoneinfo.ZoneInfo("UTC")), PARIS]),
        ("datetime_index_zoneinfo", pd.date_range("2020-03-28", periods=3, tz=PARIS, name="when")),
        ("frame_zoneinfo", pd.DataFrame({"t": pd.date_range("2020-10-24", periods=3, freq="12H", tz=PARIS),
                                         "n": [1, 2, 3]})),
        # numpy values and long sequences in object cells.
        ("series_array_cells", pd.Series([np.arange(3), np.arange(200), np.array([1.5, 2.25]),
                                          np.arange(6).reshape(2, 3), np.array(["a", "b\tc"]),
                                          np.array([0.1, 1e-9, 1e10, np.nan], dtype="float64"),
                                          np.array([0.1], dtype="float32"), np.array([1 + 2j, 3j]),
                                          np.array(["2020-01-01"], dtype="M8[D]"), np.array([1], dtype="m8[s]"),
                                          np.array([b"x"]), np.array(5), np.array(["a", None, [1, "b"]], dtype=object),
                                          np.arange(8).reshape(2, 2, 2)])),
        ("frame_array_cells", pd.DataFrame({"a": [np.arange(3), np.arange(25)], "b": [list(range(30)), [1]],
                                            "c": [1.5, 2]})),
        ("series_numpy_scalars", pd.Series([np.int64(5), "a", np.float32(0.1), np.float64(2.5), np.bool_(True),
                                            np.str_("s"), np.complex128(1 + 2j), np.float64("nan")], dtype=object)),
        ("series_nested_cells", pd.Series([[[[["a"]]]], [[["a", 1.5]]], ("x",), frozenset([1]), {2},
                                           {"k": np.array(["a", "b"])}], dtype=object)),
        ("index_array_cells", pd.Index([np.array(["a", "b"]), np.arange(2), "z"], dtype=object)),
        # Complex numbers.
        ("series_complex", pd.Series([1 + 2j, 3.5 - 1j, np.nan, complex(np.nan, 1), complex(-0.0, -0.0)])),
        ("series_complex64", pd.Series(np.array([1 + 2j, 0.1 - 1j], dtype="complex64"), name="z")),
        ("series_complex_exponent", pd.Series([1e10 + 1j, 2 + 3j, 1e-8 + 1e-9j])),
        ("series_complex_widths", pd.Series([0.123456789 + 1j, 100.5 - 22.25j, complex(np.inf, 1), complex(1, -np.inf)])),
        ("series_complex_long", pd.Series(np.arange(100) * (1 + 0.5j))),
        # float32 and complex64 values meet the bounds of the exponent form in
        # their own width.
        ("single_width_bounds", [pd.Series(np.array([1e-6, 1], dtype="float32")),
                                 pd.Series(np.array([1e6, 1.5, 1000001], dtype="float32")),
                                 pd.Series(np.array([1e-6j, 1], dtype="complex64")),
                                 pd.Series(np.array([9.9e-7j, 1], dtype="complex64")),
                                 pd.Series(np.array([1e-6j, 1], dtype="complex128"))]),
        ("frame_complex", pd.DataFrame({"a": [1 + 1j, 2.5 + 0j], "b": [1, 2], "c": [complex(np.nan, 1), 0j]})),
        ("index_complex", [pd.Index([1 + 2j, complex(np.nan, np.nan), -0.5j], name="z"),
                           pd.Index(np.array([1 + 2j, 0.1 - 1j], dtype="complex64"))]),
        ("categorical_complex", [pd.Categorical([1 + 2j, 3j, 1 + 2j]), pd.Series(pd.Categorical([1 + 2j, 3j, None]))]),
        ("multiindex_complex_and_zoned", [
            pd.MultiIndex.from_arrays([[1 + 2j, 3j], ["a", "b"]]),
            pd.MultiIndex.from_arrays([pd.date_range("2020-01-01 10:00", periods=2, tz=pytz.FixedOffset(60)), [1, 2]])]),
        ("complex_labels", [pd.Series([1, 2], index=pd.Index([1 + 1j, 2.5 - 1j])),
                            pd.DataFrame([[1, 2]], columns=pd.Index([1 + 1j, 2 - 1j]))]),
        ("offsets", [pd.offsets.Day(), pd.offsets.Hour(2), pd.offsets.Week(weekday=6), pd.offsets.Week(),
                     pd.offsets.MonthEnd(), pd.offsets.BusinessDay(3), pd.offsets.YearEnd(month=6),
                     pd.offsets.QuarterBegin(startingMonth=2), pd.offsets.Minute(-1)]),
        # Arrays shown alone.
        ("categorical_long", [pd.Categorical(list("abcdefghijk")), pd.Categorical(list("abcdefghij")),
                              pd.Categorical(list(range(12)), ordered=True),
                              pd.Categorical([1.5, 2.25] * 10 + [100.125])]),
        ("categorical_kinds", [pd.Categorical([1, 2, None]), pd.Categorical([1.5, 2.25, None, 3]),
                               pd.Categorical(pd.to_datetime(["2020-01-01", None, "2020-01-02"])),
                               pd.Categorical(pd.to_datetime(["2020-01-01 10:00", "2020-01-02"])),
                               pd.Categorical(pd.to_timedelta(["1 days", "2 hours"])),
                               pd.Categorical([("a", 1), ("b", 2)]), pd.Categorical(["x" * 60, "y"])]),
        ("categorical_empty", [pd.Categorical([]), pd.Categorical([], categories=["a" * 30, "b" * 30, "c" * 30])]),
        ("datetime_arrays", [pd.array(pd.to_datetime(["2020-01-01", None])),
                             pd.array(pd.date_range("2020-01-01", periods=30, freq="H", tz="Europe/Paris"))]),
        ("timedelta_arrays", [pd.array(pd.timedelta_range("1 day", periods=12)),
                              pd.array(pd.to_timedelta(["1 days", None, "2 days 3 hours"])),
                              pd.array(pd.to_timedelta(["1 days", None]))]),
    ]
    return out


def random_index(rng):
    """A random index of one of the kinds pandas shows with its own repr."""
    n = rng.choice([0, 1, 2, 3, 8, 30, 99, 101, 250])
    kind = rng.choice(["int", "float", "str", "date", "time", "category", "multi", "range", "complex"])
    name = rng.choice([None, "idx", 3])
    if kind == "int":
        return pd.Index(np.array([rng.randint(-10 ** rng.randint(1, 9), 10 ** 6) for _ in range(n)], dtype="int64"),
                        name=name)
    if kind == "float":
        return pd.Index(np.array([round(rng.uniform(-1e4, 1e4), rng.randint(0, 6)) for _ in range(n)]), name=name)
    if kind == "str":
        return pd.Index([("w" * rng.randint(1, 12)) + str(k) for k in range(n)], dtype=object, name=name)
    if kind in ("date", "time"):
        return pd.date_range("2020-02-28", periods=n, freq="D" if kind == "date" else "90min", name=name,
                             tz=rng.choice([None, "UTC", PARIS, pytz.FixedOffset(-90), fixed(5.5)]))
    if kind == "complex":
        return pd.Index(np.array([complex(round(rng.uniform(-1e3, 1e3), 2), rng.choice([0, -1.5, 2.25]))
                                  for _ in range(n)]), name=name)
    if kind == "category":
        return pd.CategoricalIndex([rng.choice(["x", "yy", "zzz"]) for _ in range(n)], name=name)
    if kind == "multi" and n:
        return pd.MultiIndex.from_arrays([[rng.choice(["a", "bb"]) for _ in range(n)], list(range(n))])
    return pd.RangeIndex(0, n * 2, 2, name=name)


def random_value(rng, k):
    """A random frame, series or index."""
    if rng.random() < 0.25:
        return random_index(rng)
    nrows = rng.choice([0, 1, 3, 7, 59, 60, 61, 150, 1000])
    ncols = rng.choice([1, 2, 5, 12, 25, 90])
    cols = {}
    for j in range(ncols):
        kind = rng.choice(["float", "int", "bool", "uint", "float32", "bigfloat", "tiny", "str", "date", "time",
                           "tz", "delta", "category", "Int64", "Float64", "boolean", "string", "complex", "cells"])
        if kind == "float":
            v = np.round(np.array([rng.gauss(0, 10 ** rng.randint(0, 4)) for _ in range(nrows)]), rng.randint(0, 8))
            if nrows and rng.random() < 0.5:
                v[rng.randrange(nrows)] = np.nan
        elif kind == "int":
            v = np.array([rng.randint(-10 ** 6, 10 ** 6) for _ in range(nrows)], dtype="int64")
        elif kind == "uint":
            v = np.array([rng.randint(0, 255) for _ in range(nrows)], dtype="uint8")
        elif kind == "bool":
            v = np.array([rng.random() < 0.5 for _ in range(nrows)])
        elif kind == "float32":
            scale = rng.choice([1, 1e-8, 1e-6, 1e4])
            v = np.array([rng.uniform(-100, 100) * scale for _ in range(nrows)], dtype="float32")
        elif kind == "bigfloat":
            v = np.array([rng.uniform(-1e9, 1e9) for _ in range(nrows)])
        elif kind in ("date", "time", "tz"):
            step = 86400 if kind == "date" else rng.choice([1, 3600, 0.001, 1e-6])
            base = rng.randint(0, 2 * 10 ** 9)
            v = pd.to_datetime([None if rng.random() < 0.1 else base + step * rng.randint(0, 10 ** 4)
                                for _ in range(nrows)], unit="s")
            if kind == "tz":
                v = v.tz_localize("UTC").tz_convert(rng.choice(["UTC", "Europe/Paris", "Asia/Tokyo", PARIS,
                                                                pytz.FixedOffset(rng.choice([-90, 60, 330])),
                                                                fixed(rng.choice([-3, 2, 5.75]))]))
        elif kind == "delta":
            v = pd.to_timedelta([None if rng.random() < 0.1 else rng.randint(-10 ** 4, 10 ** 4) *
                                 rng.choice([1, 10 ** 9, 86400 * 10 ** 9]) for _ in range(nrows)])
        elif kind == "category":
            v = pd.Categorical([rng.choice(["lo", "mid", "high", None]) for _ in range(nrows)],
                               ordered=rng.random() < 0.5)
        elif kind in ("Int64", "Float64", "boolean", "string"):
            pool = {"Int64": [1, -20, 300], "Float64": [1.5, -2.25, 1e7], "boolean": [True, False],
                    "string": ["s", "longer text"]}[kind]
            v = pd.array([None if rng.random() < 0.2 else rng.choice(pool) for _ in range(nrows)], dtype=kind)
        elif kind == "complex":
            scale = 10 ** rng.randint(-7, 7)
            v = np.array([complex(round(rng.gauss(0, scale), rng.randint(0, 8)), rng.choice([0, 1, -2.5]) * scale)
                          for _ in range(nrows)], dtype=rng.choice(["complex128", "complex64"]))
            if nrows and rng.random() < 0.3:
                v[rng.randrange(nrows)] = complex(np.nan, 0)
        elif kind == "cells":
            # Arrays and lists of any length among the objects.
            v = np.empty(nrows, dtype=object)
            for i in range(nrows):
                k = rng.choice([0, 1, 3, 20, 150])
                v[i] = rng.choice([np.arange(k), np.arange(k) / 4, list(range(k)), np.array(["s"] * k), "x"])
        elif kind == "str":
            words = ["a", "bb", "word", "Hello world", None, np.nan, "x" * rng.randint(1, 60), 3, 2.5]
            v = np.array([rng.choice(words) for _ in range(nrows)], dtype=object)
        else:
            v = np.array([rng.uniform(-1e-5, 1e-5) for _ in range(nrows)])
        cols[rng.choice([j, f"c{j}", f"column {j}"])] = v
    index = None
    choice = rng.random()
    if choice < 0.2:
        labels = np.array([rng.randint(-1000, 1000) for _ in range(nrows)], dtype="int64")
        index = pd.Index(labels, name=rng.choice([None, "n"]))
    elif choice < 0.3:
        index = pd.RangeIndex(5, 5 + 3 * nrows, 3)
    elif choice < 0.45:
        index = pd.Index([f"r{rng.randint(0, 10 ** rng.randint(1, 6))}" for _ in range(nrows)], dtype=object)
    elif choice < 0.55:
        index = pd.date_range("2021-01-01", periods=nrows, freq=rng.choice(["D", "H", "W", None]) or "D")
    elif choice < 0.65 and nrows:
        index = pd.MultiIndex.from_arrays([[rng.choice("ab") for _ in range(nrows)],
                                           [rng.randint(0, 3) for _ in range(nrows)]],
                                          names=rng.choice([[None, None], ["k", "n"]]))
    frame = pd.DataFrame(cols, index=index)
    if rng.random() < 0.3 and ncols:
        return frame.iloc[:, 0].rename(rng.choice([None, "s", 7]))
    return frame


def panel_text(path):
    with open(path, "rb") as f:
        return pprint.PrettyPrinter(indent=2).pformat(pickle.load(f))


def write(out, values):
    os.makedirs(out, exist_ok=True)
    rows = []
    for name, value in values:
        for protocol in PROTOCOLS:
            pkl = f"{name}.p{protocol}.pkl"
            with open(os.path.join(out, pkl), "wb") as f:
                pickle.dump(value, f, protocol=protocol)
            txt = f"{name}.txt"
            with open(os.path.join(out, txt), "w", encoding="utf-8") as f:
                f.write(panel_text(os.path.join(out, pkl)))
            rows.append(f"{pkl}\t{txt}\n")
    with open(os.path.join(out, "manifest.tsv"), "w") as f:
        f.writelines(rows)


def main():
    if sys.argv[1] == "--random":
        seed, count, out = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
        rng = random.Random(seed)
        write(out, [(f"random{k}", random_value(rng, k)) for k in range(count)])
    elif sys.argv[1] == "--big":
        rows, out = int(sys.argv[2]), sys.argv[3]
        rng = np.random.RandomState(1)
        frame = pd.DataFrame({
            "a": rng.randn(rows),
            "b": rng.randint(0, 1000, rows),
            "c": rng.randn(rows) * 1e3,
            "d": rng.rand(rows) < 0.5,
            "e": rng.randn(rows),
            "when": pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.randint(0, 10 ** 6, rows), unit="s"),
            "city": pd.Series(rng.choice(["Paris", "Lyon", "Nantes", "Lille"], rows), dtype=object),
            "kind": pd.Categorical(rng.choice(["a", "b", "c"], rows)),
        })
        with open(out, "wb") as f:
            pickle.dump(frame, f, protocol=4)
    else:
        write(sys.argv[1], fixtures())


if __name__ == "__main__":
    main()
