#!/usr/bin/env python3
"""How far joblib's compressors shrink the files model code keeps: for each
value, the size of its plain joblib pickle and that size over the size of
each compressed form (joblib 1.2's default level 3). The figures behind the
bound that lumeridge-cli puts on a compressed file (past 128 MiB, at most
100 times its size). Needs numpy, pandas, scikit-learn and joblib
(Debian's /usr/bin/python3 with python3-sklearn, python3-joblib); takes a
minute or two and writes nothing.

Usage: /usr/bin/python3 bench/compression_ratios.py
"""
import io

import joblib
import numpy as np
import pandas as pd
from sklearn.decomposition import PCA
from sklearn.ensemble import GradientBoostingClassifier, RandomForestClassifier
from sklearn.feature_extraction.text import TfidfVectorizer
from sklearn.linear_model import LogisticRegression
from sklearn.neighbors import KNeighborsClassifier

rng = np.random.default_rng(0)
X = rng.normal(size=(20000, 50)); y = (X[:, 0] > 0).astype(int) + (X[:, 1] > 0)
docs = [" ".join(rng.choice([f"w{i}" for i in range(30000)], 30)) for _ in range(20000)]
cases = {}
cases["forest"] = RandomForestClassifier(n_estimators=50, random_state=0).fit(X, y)
cases["gboost"] = GradientBoostingClassifier(n_estimators=50).fit(X[:5000], y[:5000])
cases["tfidf"] = TfidfVectorizer().fit(docs)
cases["logreg"] = LogisticRegression(max_iter=200).fit(X, y)
cases["pca"] = PCA(20).fit(X)
cases["knn"] = KNeighborsClassifier().fit(X, y)
cases["float32 weights"] = {"w": rng.normal(size=(4000, 4000)).astype(np.float32)}
cases["int64 labels"] = rng.integers(0, 10, size=8_000_000)
cases["one-hot dense"] = np.eye(100)[rng.integers(0, 100, size=100_000)]
cases["90% zero float"] = np.where(rng.random(8_000_000) < 0.9, 0.0, rng.normal(size=8_000_000))
cases["zeros float64"] = {"buf": np.zeros((4000, 4000)), "w": rng.normal(size=1000)}
cases["dataframe"] = pd.DataFrame({"a": rng.integers(0, 5, 1_000_000), "b": rng.normal(size=1_000_000),
                                  "c": pd.Categorical(rng.choice(["x", "y", "z"], 1_000_000))})
comps = ["zlib", "gzip", "bz2", "xz", "lzma"]
print("%-16s %12s " % ("case", "raw") + " ".join("%9s" % c for c in comps))
for name, obj in cases.items():
    raw = io.BytesIO(); joblib.dump(obj, raw); raw = raw.getvalue()
    row = []
    for c in comps:
        out = io.BytesIO(); joblib.dump(obj, out, compress=(c, 3)); n = len(out.getvalue())
        row.append(len(raw) / n)
    print("%-16s %12d " % (name, len(raw)) + " ".join("%9.1f" % r for r in row), flush=True)
