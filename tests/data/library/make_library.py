#!/usr/bin/env python3
"""Writes pickles of standard library values that pickle stores as calls of
library functions or through builtins.getattr, in every protocol CPython
writes them in, with the text each should show.

Usage: make_library.py OUT_DIR

The expected text is pprint.PrettyPrinter(indent=2).pformat of what CPython
itself loads from the pickle, with the parts no pickle holds replaced by
what it does hold: an attribute that the pickle names as getattr(cls,
'NAME') (an enum member, whose value is not in the pickle) is shown as its
module-qualified name.  OUT_DIR/manifest.tsv lists one pickle a line: the
pickle, its expected text file, and "calls" when a real load calls getattr
on it (a safety scan must report it), else "builds"."""
import datetime
import enum
import os
import pickle
import pprint
import sys
import types
import zoneinfo

palette = types.ModuleType("palette")
sys.modules["palette"] = palette


def in_palette(cls):
    cls.__module__ = "palette"
    setattr(palette, cls.__name__, cls)
    return cls


@in_palette
class Color(enum.Enum):
    RED = 1
    GREEN = "green"


@in_palette
class Level(enum.IntEnum):
    LOW = 1
    HIGH = 9


@in_palette
class Mode(enum.Flag):
    READ = 1
    WRITE = 2


@in_palette
class Outer:
    class Inner:
        pass


Outer.Inner.__module__ = "palette"


class Named:
    """Stands for a value the pickle holds only by name."""

    def __init__(self, text):
        self.text = text

    def __repr__(self):
        return self.text


def qualified(v):
    return "%s.%s" % (v.__module__, v.__qualname__)


def mirror(v):
    if isinstance(v, enum.Enum):
        return Named("%s.%s" % (qualified(type(v)), v.name))
    if isinstance(v, type):
        return Named(qualified(v))
    if isinstance(v, dict):
        return {k: mirror(x) for k, x in v.items()}
    if isinstance(v, list):
        return [mirror(x) for x in v]
    if isinstance(v, tuple):
        return tuple(mirror(x) for x in v)
    return v


PARIS = zoneinfo.ZoneInfo("Europe/Paris")

VALUES = {
    "enum_member": Color.RED,
    "enum_members": {"c": [Color.RED, Color.GREEN], "level": Level.HIGH, "mode": Mode.WRITE},
    "nested_class_name": [Outer.Inner, Outer],
    "zoneinfo": PARIS,
    "zoneinfos": [PARIS, zoneinfo.ZoneInfo("America/Argentina/Buenos_Aires"), zoneinfo.ZoneInfo("UTC"), PARIS],
    "zoneinfo_datetime": datetime.datetime(2024, 7, 1, 12, 30, tzinfo=PARIS),
}


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    rows = []
    printer = pprint.PrettyPrinter(indent=2)
    for name, value in VALUES.items():
        made = {proto: pickle.dumps(value, protocol=proto) for proto in range(5)}
        texts = {p: printer.pformat(mirror(pickle.loads(d))) for p, d in made.items()}
        same = len(set(texts.values())) == 1
        for proto, data in made.items():
            pkl = "%s.p%d.pkl" % (name, proto)
            txt = name + (".txt" if same else ".p%d.txt" % proto)
            with open(os.path.join(out, pkl), "wb") as f:
                f.write(data)
            with open(os.path.join(out, txt), "w", encoding="utf-8") as f:
                f.write(texts[proto])
            rows.append((pkl, txt, "calls" if b"getattr" in data else "builds"))
    with open(os.path.join(out, "manifest.tsv"), "w") as f:
        for row in rows:
            f.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
