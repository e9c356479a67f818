#!/usr/bin/env python3
"""Writes pickles of standard library values that pickle stores as calls of
library functions or through builtins.getattr, in every protocol CPython
writes them in, with the text each should show.

Usage: make_library.py OUT_DIR

The expected text is pprint.PrettyPrinter(indent=2).pformat of what CPython
itself loads from the pickle, with the parts no pickle holds replaced by
what it does hold: an attribute that the pickle names as getattr(cls,
'NAME') (an enum member, whose value is not in the pickle) is shown as its
module-qualified name, and so is a function (CPython's repr shows its
address).  Some pickles are written by hand through Call, with arguments
that CPython itself never writes, to show how the constructors normalise
them.  OUT_DIR/manifest.tsv lists one pickle a line: the
pickle, its expected text file, and "calls" when a real load calls getattr
on it (a safety scan must report it), else "builds"."""
import datetime
import enum
import fractions
import functools
import operator
import os
import pathlib
import pickle
import pprint
import re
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


def scale(x, factor=1):
    return x * factor


scale.__module__ = "palette"
palette.scale = scale


class Named:
    """Stands for a value the pickle holds only by name; callable, so that
    a partial can hold it."""

    def __init__(self, text):
        self.text = text

    def __repr__(self):
        return self.text

    def __call__(self):
        raise AssertionError("never called")


class Call:
    """func(*args) when loaded: a pickle CPython's own classes never write."""

    def __init__(self, func, *args):
        self.func, self.args = func, args

    def __reduce__(self):
        return self.func, self.args


def qualified(v):
    return "%s.%s" % (v.__module__, v.__qualname__)


def mirror(v):
    if isinstance(v, enum.Enum):
        return Named("%s.%s" % (qualified(type(v)), v.name))
    if isinstance(v, (type, types.FunctionType, types.BuiltinFunctionType)):
        return Named(qualified(v))
    if type(v) is functools.partial:
        return functools.partial(mirror(v.func), *mirror(v.args), **mirror(v.keywords))
    if isinstance(v, dict):
        return {k: mirror(x) for k, x in v.items()}
    if isinstance(v, list):
        return [mirror(x) for x in v]
    if isinstance(v, tuple):
        return tuple(mirror(x) for x in v)
    return v


def noted(partial):
    """An attribute set on a partial goes with its state, not its repr."""
    partial.note = "dropped"
    return partial


PARIS = zoneinfo.ZoneInfo("Europe/Paris")
P, W = pathlib.PurePosixPath, pathlib.PureWindowsPath
LONG = "a text long enough to push its container past the right margin"

VALUES = {
    "enum_member": Color.RED,
    "enum_members": {"c": [Color.RED, Color.GREEN], "level": Level.HIGH, "mode": Mode.WRITE},
    "nested_class_name": [Outer.Inner, Outer],
    "zoneinfo": PARIS,
    "zoneinfos": [PARIS, zoneinfo.ZoneInfo("America/Argentina/Buenos_Aires"), zoneinfo.ZoneInfo("UTC"), PARIS],
    "zoneinfo_datetime": datetime.datetime(2024, 7, 1, 12, 30, tzinfo=PARIS),
    "posix_paths": [pathlib.PosixPath("/tmp/x y"), P("a/b"), P("//net/x"), P("///three"), P("."), P(""),
                    P("it's"), P(LONG, LONG)],
    "windows_paths": [W("C:/Users/x"), W("//server/share/x"), W("c:"), W("c:rel\\p"), W("\\\\?\\C:\\long"),
                      W("\\\\?\\UNC\\srv\\sh\\f"), W("/rooted"), W("//server/share")],
    "path_parts_joined": [Call(P, "a", "/b", "c"), Call(P, "a/./b/", ".", "", "c//d"), Call(P, "//x", "y"),
                          Call(W, "C:", "/", "a"), Call(W, "a", "D:/b", "c"), Call(W, "C:/a", "\\b"),
                          Call(W, "x/y\\z"), Call(pathlib.PosixPath, "r", "..", "s")],
    "fractions": [fractions.Fraction(1, 3), fractions.Fraction(-5), fractions.Fraction(0),
                  fractions.Fraction(10 ** 30, 7), fractions.Fraction("3.1415")],
    "fractions_normalised": [Call(fractions.Fraction, 6, -4), Call(fractions.Fraction, "2/4"),
                             Call(fractions.Fraction, " -1.5e-3 "), Call(fractions.Fraction, "1_000.5E+2"),
                             Call(fractions.Fraction, ".5"), Call(fractions.Fraction, "7."), Call(fractions.Fraction, 9)],
    "patterns": [re.compile("a+", re.I | re.M), re.compile(b"x\\d", re.L), re.compile("x", re.A),
                 re.compile("(?i)abc"), re.compile("q", re.X | re.S), re.compile("it's \"quoted\"\n"),
                 re.compile(b"raw", re.I), re.compile("")],
    "pattern_long": re.compile("x" * 300 + "'"),
    "patterns_flags_fixed": [Call(re._compile, "x", 1024 | 32), Call(re._compile, "(?s)(?m)a", 0),
                             Call(re._compile, "(?x) b", int(re.I)), Call(re._compile, b"(?i)b", 0)],
    "partials": [noted(functools.partial(scale, 1, factor=2)), functools.partial(operator.add, {"b": 1, "a": 2}),
                 functools.partial(functools.partial(scale, 1), factor=3), functools.partial(dict, a=[1, LONG])],
    "partial_nested_kept": Call(functools.partial, functools.partial(scale, 1), 2),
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
