#!/usr/bin/env python3
"""Writes files joblib.dump makes, with the texts the viewer should show for
them: pprint.PrettyPrinter(indent=2).pformat of what joblib.load gives, the
numpy values in it written as tests/data/numpy/make_numpy.py writes them.

Usage: make_joblib.py OUT_DIR

OUT_DIR/manifest.tsv lists one file a line with its panel text and its
one-line text, as the numpy manifest does. joblib writes each array's bytes
into the pickle stream after the array's wrapper, uncompressed here."""
import os
import pathlib
import sys

import joblib
import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "numpy"))
import make_numpy  # noqa: E402  (its numpy print settings apply here too)


def fixtures():
    return {
        "arrays": {"ints": np.arange(3, dtype="<i2"), "floats": np.linspace(0, 1, 5),
                   "fortran": np.asfortranarray(np.arange(6.0).reshape(2, 3)), "zero_dim": np.array(7),
                   "empty": np.zeros((0, 2)), "text": np.array(["a", "bc"]),
                   "dates": np.array(["2020-01-01", "NaT"], dtype="M8[D]")},
        "objects": [np.array(["x", 1, None], dtype=object), np.arange(4)],
        "records": np.array([(1, 2.5)], dtype=[("a", "<i4"), ("b", "f8")]),
        "big": np.arange(5000, dtype=np.float32).reshape(50, 100),
        "nested": {"model": {"weights": [np.ones((2, 2)), np.zeros(3)], "names": np.array(["w", "b"], dtype=object)},
                   "note": "plain values pass through"},
    }


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rows = []
    for name, value in fixtures().items():
        for proto in (2, 4):
            path = "%s.p%d.joblib" % (name, proto)
            joblib.dump(value, os.path.join(out, path), protocol=proto)
            loaded = joblib.load(os.path.join(out, path))
        panel, line = make_numpy.texts(loaded)
        for suffix, text in (("txt", panel), ("line", line)):
            with open(os.path.join(out, "%s.%s" % (name, suffix)), "w", encoding="utf-8") as f:
                f.write(text)
        for proto in (2, 4):
            rows.append(("%s.p%d.joblib" % (name, proto), name + ".txt", name + ".line"))
    with open(os.path.join(out, "manifest.tsv"), "w") as f:
        for row in rows:
            f.write("\t".join(row) + "\n")
    # Not in the manifest: a file the reader refuses between two arrays
    # (numpy's random generator is rebuilt by a call of numpy's own), whose
    # loader would run code all the same.
    joblib.dump([np.arange(5.0), np.random.default_rng(0), np.zeros(3)], os.path.join(out, "refused.p4.joblib"),
                protocol=4)


if __name__ == "__main__":
    main()
