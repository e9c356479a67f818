#!/usr/bin/env python3
"""Writes pickles of class instances and standard library values, in every
protocol CPython can write them in, with the text each should show.

Usage: make_objects.py OUT_DIR

The expected text is pprint.PrettyPrinter(indent=2).pformat of what CPython
itself loads from the pickle, with every instance of the classes below
replaced by a dataclass of the same fields whose name is the class's
module-qualified name: pprint writes dataclasses as the viewer writes
instances.  OUT_DIR/manifest.tsv lists one pickle a line with its expected
text file."""
import collections
import dataclasses
import datetime
import decimal
import hashlib
import os
import pickle
import pprint
import sys
import types
import uuid

shapes = types.ModuleType("shapes")
sys.modules["shapes"] = shapes


def in_shapes(cls):
    cls.__module__ = "shapes"
    setattr(shapes, cls.__name__, cls)
    return cls


@in_shapes
@dataclasses.dataclass
class Point:
    x: int
    y: int


@in_shapes
class Plain:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


@in_shapes
class Slotted:
    __slots__ = ("left", "right")

    def __init__(self, left, right):
        self.left, self.right = left, right


@in_shapes
class Mixed(Plain):
    __slots__ = ("slot",)


@in_shapes
class Empty:
    pass


@in_shapes
class Outer:
    class Inner:
        def __init__(self, v):
            self.v = v


Outer.Inner.__module__ = "shapes"


def mixed(slot, **attrs):
    m = Mixed(**attrs)
    m.slot = slot
    return m


def fields_of(obj):
    out = dict(getattr(obj, "__dict__", {}))
    for cls in type(obj).__mro__:
        for name in getattr(cls, "__slots__", ()):
            if hasattr(obj, name):
                out[name] = getattr(obj, name)
    return out


def mirror(v):
    """v with each fixture instance made a dataclass named module.qualname."""
    if type(v).__module__ == "shapes":
        fields = {k: mirror(x) for k, x in fields_of(v).items()}
        cls = dataclasses.make_dataclass("M", list(fields))
        # repr() uses the qualified name, pprint's broken form the name.
        cls.__qualname__ = cls.__name__ = "shapes." + type(v).__qualname__
        return cls(**fields)
    if isinstance(v, collections.Counter):
        return collections.Counter({k: mirror(x) for k, x in v.items()})
    if isinstance(v, collections.defaultdict):
        return collections.defaultdict(v.default_factory, {k: mirror(x) for k, x in v.items()})
    if isinstance(v, collections.OrderedDict):
        return collections.OrderedDict((k, mirror(x)) for k, x in v.items())
    if isinstance(v, dict):
        return {k: mirror(x) for k, x in v.items()}
    if isinstance(v, collections.deque):
        return collections.deque((mirror(x) for x in v), maxlen=v.maxlen)
    if isinstance(v, list):
        return [mirror(x) for x in v]
    if isinstance(v, tuple):
        return tuple(mirror(x) for x in v)
    return v


LONG = "a text long enough to push its container past the right margin"
UTC = datetime.timezone.utc

VALUES = {
    "point": Point(1, 2),
    "points": [Point(k, -k * 1000) for k in range(8)],
    "plain": Plain(name="plain", items=[1, 2, 3]),
    "plain_broken": Plain(title=LONG, tags={"b": 2, "a": [LONG, LONG]}, nested=Plain(depth=1, note=LONG)),
    "plain_unsorted_inside": Plain(table={"zeta": 1, "alpha": 2}, n=None),
    "slotted": Slotted(Point(0, 0), "right"),
    "mixed": mixed(3, colour="red", size=LONG),
    "empty_instance": Empty(),
    "nested_class": Outer.Inner([Outer.Inner(1), Outer.Inner(LONG)]),
    "ordered": collections.OrderedDict([("b", 1), ("a", {"z": 1, "y": [1, 2]})]),
    "ordered_broken": collections.OrderedDict((k, LONG) for k in "cab"),
    "ordered_empty": collections.OrderedDict(),
    "defaultdict": collections.defaultdict(list, {"k": [1], "j": []}),
    "defaultdict_broken": collections.defaultdict(int, {"zz" + LONG: 1, "aa" + LONG: 2}),
    "defaultdict_none": collections.defaultdict(None, {1: 2}),
    "defaultdict_empty": collections.defaultdict(set),
    "counter": collections.Counter("abracadabra"),
    "counter_broken": collections.Counter({LONG + "1": 1, LONG + "3": 3, LONG + "2": 3}),
    "counter_empty": collections.Counter(),
    "deque": collections.deque(range(5)),
    "deque_maxlen": collections.deque(range(5), maxlen=7),
    "deque_broken": collections.deque([LONG, LONG, {"b": 1, "a": 2}]),
    "deque_broken_maxlen": collections.deque([LONG, LONG], maxlen=2),
    "deque_empty": collections.deque(maxlen=3),
    "dates": [datetime.date(2024, 2, 29), datetime.date(1, 1, 1), datetime.date(9999, 12, 31)],
    "datetimes": [
        datetime.datetime(2024, 1, 2, 3, 4, 5, 6, tzinfo=UTC),
        datetime.datetime(2024, 1, 2),
        datetime.datetime(2024, 1, 2, 3, 4, 5),
        datetime.datetime(2024, 1, 2, 3, 4, 0, 7),
        datetime.datetime(2021, 11, 7, 1, 30, fold=1),
        datetime.datetime(2024, 6, 1, 12, tzinfo=datetime.timezone(datetime.timedelta(hours=2), "CEST")),
    ],
    "times": [datetime.time(), datetime.time(1, 2, fold=1), datetime.time(23, 59, 59, 999999),
              datetime.time(12, 0, 0, 5, tzinfo=UTC)],
    "timedeltas": [datetime.timedelta(0), datetime.timedelta(-1, 5), datetime.timedelta(microseconds=1),
                   datetime.timedelta(days=999999999, seconds=86399, microseconds=999999)],
    "timezones": [UTC, datetime.timezone(datetime.timedelta(hours=-5), "EST"),
                  datetime.timezone(datetime.timedelta(minutes=90)), datetime.timezone(datetime.timedelta(0), "Z")],
    "decimals": [decimal.Decimal(t) for t in ("1.10", "-0E-9", "NaN", "-sNaN12", "-Infinity", "1E+5", "0.000001",
                                              "0.0000001", "123456789.123456789", "12E-3", "-0", "5E3")],
    "uuid": uuid.UUID("12345678-1234-5678-1234-567812345678"),
    "uuids": {"nil": uuid.UUID(int=0), "max": uuid.UUID(int=2 ** 128 - 1), "v4": uuid.UUID(int=7 << 76)},
    "ranges": [range(3), range(1, 9, 2), range(-5, 5, -1), range(10 ** 30), slice(1, None), slice(None, "a", [1])],
    "mixture": {
        "when": datetime.datetime(2024, 1, 2, 3, 4, 5),
        "price": decimal.Decimal("19.99"),
        "shape": Point(3, 4),
        "history": collections.deque([Point(1, 1), Point(2, 2)], maxlen=10),
        "ids": [uuid.UUID(int=1), uuid.UUID(int=2)],
        "counts": collections.Counter(a=1, b=2),
        "span": range(0, 100, 10),
    },
}


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    rows = []
    printer = pprint.PrettyPrinter(indent=2)
    for name, value in VALUES.items():
        made = {}
        for proto in range(5):
            try:
                made[proto] = pickle.dumps(value, protocol=proto)
            except (TypeError, pickle.PicklingError):
                continue  # __slots__ without __getstate__ needs protocol 2
            if b"getattr" in made[proto]:
                # Below protocol 4 a nested class is written as a getattr()
                # call, which the reader refuses like any call of a built-in.
                del made[proto]
        texts = {p: printer.pformat(mirror(pickle.loads(d))) for p, d in made.items()}
        same = len(set(texts.values())) == 1
        for proto, data in made.items():
            pkl = "%s.p%d.pkl" % (name, proto)
            txt = name + (".txt" if same else ".p%d.txt" % proto)
            with open(os.path.join(out, pkl), "wb") as f:
                f.write(data)
            with open(os.path.join(out, txt), "w", encoding="utf-8") as f:
                f.write(texts[proto])
            rows.append((pkl, txt))
    with open(os.path.join(out, "manifest.tsv"), "w") as f:
        for row in rows:
            f.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
