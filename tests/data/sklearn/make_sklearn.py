#!/usr/bin/env python3
"""Writes pickles of fitted scikit-learn models, as pickle.dumps (protocol
4) and joblib.dump write them: a decision tree, a small random forest, and
a pipeline of a scaler and a logistic regression fitted on a DataFrame (so
that its feature_names_in_ is an object array).

Usage: make_sklearn.py OUT_DIR"""
import os
import pickle
import sys

import joblib
import numpy as np
import pandas as pd
from sklearn.ensemble import RandomForestClassifier
from sklearn.linear_model import LogisticRegression
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import StandardScaler
from sklearn.tree import DecisionTreeClassifier

X = np.array([[0, 1], [1, 0], [1, 1], [0, 0], [2, 1], [1, 2]], dtype=float)
Y = [0, 1, 1, 0, 1, 0]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    models = {
        "tree": DecisionTreeClassifier(random_state=0).fit(X, Y),
        "forest": RandomForestClassifier(n_estimators=2, random_state=0).fit(X, Y),
        "pipeline": make_pipeline(StandardScaler(), LogisticRegression()).fit(pd.DataFrame(X, columns=["a", "b"]), Y),
    }
    for name, model in models.items():
        with open(os.path.join(out, name + ".pkl"), "wb") as f:
            f.write(pickle.dumps(model, protocol=4))
        joblib.dump(model, os.path.join(out, name + ".joblib"))


if __name__ == "__main__":
    main()
