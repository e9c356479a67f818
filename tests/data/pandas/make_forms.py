#!/usr/bin/env python3
"""Writes hand-assembled pickles of pandas values: the forms pandas 2.x
writes for values pandas 1.5 writes otherwise, and hostile pickles that
name pandas' callables with lying arguments.

Usage: make_forms.py OUT_DIR [SEEDS_DIR]

OUT_DIR/forms.tsv lists each pandas 2 form with the file holding its text,
which is the panel text of the same value made by pandas 1.5, the oracle.
OUT_DIR/hostile.tsv lists each hostile pickle with a part of the reading
error it must give, OUT_DIR/unshown.tsv each pickle that reads but can't be
shown with a part of the error showing it gives. With SEEDS_DIR, every pickle is also copied there as a
fuzz seed. The pickles are assembled opcode by opcode (protocol 2), so that
no pandas 2 is needed and nothing pandas would refuse to write is out of
reach; numpy values inside them are numpy's own pickles."""
import datetime
import os
import pickle
import pickletools
import pprint
import shutil
import sys
import zoneinfo

os.environ["COLUMNS"] = "80"
os.environ["LINES"] = "24"

import numpy as np
import pandas as pd

CHECKSUM = 223698104  # Cython's checksum of NDArrayBacked's members


def frag(value):
    """value's own pickle without its PROTO and STOP, memo writes dropped."""
    data = pickletools.optimize(pickle.dumps(value, protocol=2))
    assert data[:2] == b"\x80\x02" and data[-1:] == b"."
    return data[2:-1]


def g(module, name):
    return b"c" + module.encode() + b"\n" + name.encode() + b"\n"


def tup(*items):
    return b"(" + b"".join(items) + b"t"


def call(module, name, *args):
    return g(module, name) + tup(*args) + b"R"


def newobj(module, name):
    return g(module, name) + b")\x81"


def build(obj, state):
    return obj + state + b"b"


def dct(**items):
    if not items:
        return b"}"
    return b"}(" + b"".join(frag(k) + v for k, v in items.items()) + b"u"


def lst(*items):
    return b"](" + b"".join(items) + b"e" if items else b"]"


def slc(start, stop, step=1):
    return call("builtins", "slice", frag(start), frag(stop), frag(step))


def index(data, name=None, cls=("pandas.core.indexes.base", "Index")):
    return call("pandas.core.indexes.base", "_new_Index", g(*cls), dct(data=frag(data), name=frag(name)))


def range_index(start, stop, step=1, name=None):
    return call("pandas.core.indexes.base", "_new_Index", g("pandas.core.indexes.range", "RangeIndex"),
                dct(name=frag(name), start=frag(start), stop=frag(stop), step=frag(step)))


def block(values, placement, ndim=2):
    return call("pandas._libs.internals", "_unpickle_block", values, placement, frag(ndim))


def frame(blocks, columns, rows):
    mgr = call("pandas.core.internals.managers", "BlockManager", lst(*blocks), lst(columns, rows))
    state = dct(_mgr=mgr, _typ=frag("dataframe"), _metadata=frag([]), attrs=frag({}),
                _flags=frag({"allows_duplicate_labels": True}))
    return build(newobj("pandas.core.frame", "DataFrame"), state)


def series(mgr, name=None):
    state = dct(_mgr=mgr, _typ=frag("series"), _metadata=frag(["name"]), attrs=frag({}),
                _flags=frag({"allows_duplicate_labels": True}), name=frag(name))
    return build(newobj("pandas.core.series", "Series"), state)


def backed(module, cls, state, checksum=CHECKSUM):
    made = call("pandas._libs.arrays", "__pyx_unpickle_NDArrayBacked", g(module, cls), frag(checksum), b"N")
    return build(made, state)


def datetimes(ns, state_as_dict=False):
    values = np.array(ns, dtype="M8[ns]")
    if state_as_dict:
        state = dct(_ndarray=frag(values), _dtype=frag(values.dtype), _freq=b"N")
    else:
        state = tup(frag(values.dtype), frag(values), dct())
    return backed("pandas.core.arrays.datetimes", "DatetimeArray", state)


def pytz(zone):
    return call("pytz", "_p", frag(zone), frag(0), frag(0), frag("X"))


def stamp(zone):
    """A Timestamp of the epoch in the given zone."""
    return call("pandas._libs.tslibs.timestamps", "_unpickle_timestamp", frag(0), b"N", zone, frag(10))


def pickled(body):
    return b"\x80\x02" + body + b"."


F8 = np.array([[1.5, 2.0, 3.25]])
I8 = np.array([[1, 2, 3]])


def forms():
    """(name, pickle, the value pandas 1.5 makes of the same data)."""
    ts = [1577934245123456789, 1577934245000000000]
    return [
        # pandas 2 has no Int64Index: a number index is Index of int64.
        ("frame_index_of_ints",
         frame([block(frag(F8), slc(0, 1))], index(np.array([7])), index(np.array([10, 20, 30]))),
         pd.DataFrame({7: [1.5, 2.0, 3.25]}, index=[10, 20, 30])),
        ("series_float_index",
         series(call("pandas.core.internals.managers", "SingleBlockManager",
                     block(frag(np.array([1, 2])), slc(0, 2), 1), index(np.array([0.5, 1.5])))),
         pd.Series([1, 2], index=[0.5, 1.5])),
        # Blocks placed by an int array, as a frame whose columns of one
        # dtype aren't side by side holds them.
        ("frame_placement_array",
         frame([block(frag(np.array([[1.5, 2.5], [3.5, 4.5]])), frag(np.array([0, 2]))),
                block(frag(np.array([[7, 8]])), frag(np.array([1])))],
               index(np.array(["a", "b", "c"], dtype=object)), range_index(0, 2)),
         pd.DataFrame({"a": [1.5, 2.5], "b": [7, 8], "c": [3.5, 4.5]})),
        # NDArrayBacked given its state as a dict.
        ("datetime_index_dict_state",
         call("pandas.core.indexes.datetimes", "_new_DatetimeIndex", g("pandas.core.indexes.datetimes", "DatetimeIndex"),
              dct(data=datetimes(ts, True), name=b"N")),
         pd.DatetimeIndex(np.array(ts, dtype="M8[ns]"))),
        # Non-nanosecond timestamps and durations.
        ("timestamp_milliseconds",
         call("pandas._libs.tslibs.timestamps", "_unpickle_timestamp", frag(1577934245123), b"N", b"N", frag(8)),
         pd.Timestamp(1577934245123000000)),
        ("timedelta_seconds",
         call("pandas._libs.tslibs.timedeltas", "_timedelta_unpickle", frag(90061), frag(7)),
         pd.Timedelta(seconds=90061)),
    ]


def hostile():
    """(name, pickle, a part of the reading error)."""
    rows = range_index(0, 3)
    cols = index(np.array(["a"], dtype=object))
    return [
        ("block_outside_frame", frame([block(frag(F8), frag(np.array([5])))], cols, rows),
         "a block is placed outside the frame"),
        ("block_placement_longer", frame([block(frag(F8), slc(0, 4))], cols, rows),
         "its placement doesn't match its values"),
        ("block_negative_length", frame([block(frag(F8), slc(0, -3))], cols, rows),
         "its placement is outside the frame"),
        ("block_shorter_than_index", frame([block(frag(F8), slc(0, 1))], cols, range_index(0, 5)),
         "a block's length doesn't match the index"),
        ("two_blocks_one_column",
         frame([block(frag(F8), slc(0, 1)), block(frag(I8), slc(0, 1))], index(np.array(["a", "b"], dtype=object)),
               rows),
         "two blocks hold the same column"),
        ("huge_column_range", frame([block(frag(F8), slc(0, 1))], range_index(0, 10 ** 17), rows),
         "its blocks don't hold one column per label"),
        ("range_step_zero", range_index(0, 10, 0), "its step is zero"),
        ("checksum_mismatch",
         backed("pandas.core.arrays.datetimes", "DatetimeArray", tup(b"N", b"N", dct()), checksum=12345),
         "checksum that doesn't match"),
        ("zone_with_path", call("pandas._libs.tslibs.timestamps", "_unpickle_timestamp", frag(0), b"N",
                                pytz("../../../etc/passwd"), frag(10)),
         "time zone name '../../../etc/passwd' is not rebuilt"),
        ("zone_absolute_path", pytz("/etc/localtime"), "time zone name '/etc/localtime' is not rebuilt"),
        ("zone_unknown", pytz("Mars/Olympus_Mons"), "time zone 'Mars/Olympus_Mons' is not known"),
        ("zone_offset_of_days", call("pytz", "_p", frag("Europe/Paris"), frag(10 ** 6), frag(0), frag("CET")),
         "its offset is not less than a day"),
        ("zone_abbreviation_lies", call("pytz", "_p", frag("Europe/Paris"), frag(3600), frag(0), frag("C\nET" * 9)),
         "is not one a zone has"),
        ("zone_without_transition", call("pytz", "_p", frag("Europe/Paris")),
         "pytz zone 'Europe/Paris' is pickled without the offset it stands for"),
        ("fixed_offset_of_a_day", call("pytz", "FixedOffset", frag(1440)), "its offset is not less than a day"),
        ("fixed_offset_as_text", stamp(call("pytz", "FixedOffset", frag("60"))),
         "call pytz.FixedOffset(str) is not rebuilt"),
        ("timezone_of_microseconds",
         stamp(frag(datetime.timezone(datetime.timedelta(seconds=3600, microseconds=5)))),
         "its time zone's offset is not a whole number of seconds"),
        ("zoneinfo_key_with_path",
         stamp(frag(zoneinfo.ZoneInfo("Europe/Paris")).replace(frag("Europe/Paris"), frag("../../etc/passwd"))),
         "the key '../../etc/passwd' is no plain zone name"),
        ("category_code_outside",
         backed("pandas.core.arrays.categorical", "Categorical",
                tup(build(newobj("pandas.core.dtypes.dtypes", "CategoricalDtype"),
                          dct(categories=index(np.array(["x", "y"], dtype=object)), ordered=frag(False))),
                    frag(np.array([0, 5], dtype="i1")), dct())),
         "a code is outside its categories"),
        ("masked_mask_shorter",
         build(newobj("pandas.core.arrays.integer", "IntegerArray"),
               dct(_data=frag(np.array([1, 2, 3])), _mask=frag(np.array([False, True])))),
         "its data and mask don't match"),
        ("multiindex_codes_differ",
         call("pandas.core.indexes.base", "_new_Index", g("pandas.core.indexes.multi", "MultiIndex"),
              dct(levels=lst(index(np.array(["a"], dtype=object)), index(np.array([1]))),
                  codes=lst(frag(np.array([0, 0], dtype="i1")), frag(np.array([0], dtype="i1"))),
                  sortorder=b"N", names=frag([None, None]))),
         "its codes are of different lengths"),
        ("timestamp_overflow",
         call("pandas._libs.tslibs.timestamps", "_unpickle_timestamp", frag(2 ** 62), b"N", b"N", frag(7)),
         "its value is out of range"),
        ("frame_called", call("pandas.core.frame", "DataFrame", frag({"a": [1]})),
         "call pandas.core.frame.DataFrame(dict) is not rebuilt"),
        ("offset_not_listed", call("pandas._libs.tslibs.offsets", "Easter", frag(1), frag(False)),
         "calls 'pandas._libs.tslibs.offsets.Easter', which is not rebuilt"),
        ("index_class_not_listed",
         call("pandas.core.indexes.base", "_new_Index", g("pandas.core.indexes.interval", "IntervalIndex"), dct()),
         "pandas index class 'pandas.core.indexes.interval.IntervalIndex' is not rebuilt"),
    ]


def unshown():
    """(name, pickle, a part of the error showing it gives): values that read
    but whose text can't be written."""
    # The last instant pandas counts, seen where it is later than that.
    last = pd.Series([pd.Timestamp.min, pd.Timestamp.max]).dt.tz_localize("UTC")
    return [
        ("local_time_past_range_fixed",
         frag(last.dt.tz_convert(datetime.timezone(datetime.timedelta(hours=5)))), "out of the range of local times"),
        ("local_time_past_range_zone", frag(last.dt.tz_convert("Asia/Tokyo")), "out of the range of local times"),
        ("array_cell_four_dimensions", frag(pd.Series([np.zeros((1, 1, 1, 2)), 1], dtype=object)),
         "nested this deep is not shown"),
    ]


def main():
    out = sys.argv[1]
    seeds = sys.argv[2] if len(sys.argv) > 2 else None
    os.makedirs(out, exist_ok=True)
    rows = []
    for name, data, value in forms():
        data = pickled(data)
        with open(os.path.join(out, f"form_{name}.pkl"), "wb") as f:
            f.write(data)
        with open(os.path.join(out, f"form_{name}.txt"), "w", encoding="utf-8") as f:
            f.write(pprint.PrettyPrinter(indent=2).pformat(value))
        rows.append(f"form_{name}.pkl\tform_{name}.txt\n")
    with open(os.path.join(out, "forms.tsv"), "w") as f:
        f.writelines(rows)
    rows = []
    for name, data, error in hostile():
        with open(os.path.join(out, f"hostile_{name}.pkl"), "wb") as f:
            f.write(pickled(data))
        rows.append(f"hostile_{name}.pkl\t{error}\n")
    with open(os.path.join(out, "hostile.tsv"), "w") as f:
        f.writelines(rows)
    rows = []
    for name, data, error in unshown():
        with open(os.path.join(out, f"unshown_{name}.pkl"), "wb") as f:
            f.write(pickled(data))
        rows.append(f"unshown_{name}.pkl\t{error}\n")
    with open(os.path.join(out, "unshown.tsv"), "w") as f:
        f.writelines(rows)
    if seeds:
        os.makedirs(seeds, exist_ok=True)
        for name in os.listdir(out):
            if name.startswith(("form_", "hostile_")) and name.endswith(".pkl"):
                shutil.copy(os.path.join(out, name), os.path.join(seeds, "pandas_" + name))


if __name__ == "__main__":
    main()
