"""Writes the seeded benchmark corpus: pickles of about the requested sizes,
one per kind of data.

    python3 bench/gen_corpus.py --out build/bench-corpus --sizes 1 10 [100]

Kinds: records (a list of small mappings), numbers (rows of floats and
integers), texts (long multi-line strings), nested (trees of lists, tuples and
mappings, up to 16 levels deep: pprint's time grows with depth times size),
bigints (integers of 50 to 4000 digits) and bytes (byte strings of up to
4 KiB). Files that already exist are kept; the same seed always gives the
same bytes. Written with pickle protocol 4; from STREAM_FROM_MB (500) on, a
file is written as it is made, one item at a time in protocol 2 without a
memo (items share nothing), so that making a 1 GB file takes no more memory
than one item:

    python3 bench/gen_corpus.py --out build/bench-corpus --sizes 1000 --kinds records
"""
import argparse
import io
import os
import pickle
import random
import sys

sys.set_int_max_str_digits(0)

WORDS = ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau "
         "upsilon phi chi psi omega café naïve Zürich Ωmega 東京 data value record total north south").split()
CITIES = ["Lisbon", "Oslo", "Kyoto", "Quito", "Accra", "Perth", "Lima", "Turin", "Graz", "Cork"]


def records(r, i):
    first = r.choice(WORDS).capitalize()
    last = r.choice(WORDS).capitalize()
    return {
        "id": i,
        "name": f"{first} {last}",
        "email": f"{first.lower()}.{last.lower()}{i}@example.org",
        "age": r.randrange(18, 90),
        "score": round(r.uniform(0, 100), r.randrange(1, 6)),
        "active": r.random() < 0.7,
        "balance": None if r.random() < 0.1 else r.uniform(-1e4, 1e6),
        "tags": r.sample(WORDS, r.randrange(0, 5)),
        "address": {"street": f"{r.randrange(1, 999)} {r.choice(WORDS).capitalize()} Street",
                    "city": r.choice(CITIES), "zip": f"{r.randrange(100000):05d}"},
    }


def numbers(r, i):
    row = []
    for _ in range(8):
        k = r.random()
        if k < 0.4:
            row.append(r.uniform(-1e3, 1e3))
        elif k < 0.6:
            row.append(r.gauss(0, 1) * 10 ** r.randrange(-20, 20))
        elif k < 0.9:
            row.append(r.randrange(-10 ** 6, 10 ** 6))
        else:
            row.append(r.randrange(-2 ** 63, 2 ** 63))
    return row


def texts(r, i):
    lines = []
    for _ in range(r.randrange(5, 120)):
        lines.append(" ".join(r.choice(WORDS) for _ in range(r.randrange(3, 30))))
    return "\n".join(lines) + ("\n" if r.random() < 0.5 else "")


def tree(r, depth, budget):
    if depth <= 0 or budget[0] <= 0 or r.random() < 0.15:
        budget[0] -= 1
        k = r.random()
        return r.randrange(1000) if k < 0.4 else r.choice(WORDS) if k < 0.7 else r.random() if k < 0.9 else None
    kind = r.randrange(3)
    children = [tree(r, depth - 1, budget) for _ in range(r.randrange(1, 4))]
    if kind == 0:
        return children
    if kind == 1:
        return tuple(children)
    return {f"{r.choice(WORDS)}{n}": c for n, c in enumerate(children)}


def nested(r, i):
    return tree(r, r.randrange(6, 16), [60])


def bigints(r, i):
    digits = r.choice([50, 100, 300, 1000, 4000])
    v = r.randrange(10 ** (digits - 1), 10 ** digits)
    return -v if r.random() < 0.3 else v


def byte_strings(r, i):
    return r.randbytes(r.choice([16, 64, 256, 1024, 4096]))


KINDS = {"records": records, "numbers": numbers, "texts": texts, "nested": nested, "bigints": bigints,
         "bytes": byte_strings}


def make(kind, megabytes):
    r = random.Random(f"{kind}-{megabytes}")
    make_item = KINDS[kind]
    target = megabytes * 1_000_000
    items = []
    size = 0
    # Grow in batches, measuring each batch's pickled size, until the target.
    batch = 16
    while size < target:
        chunk = [make_item(r, len(items) + n) for n in range(batch)]
        grown = len(pickle.dumps(chunk, protocol=4))
        size += grown
        items.extend(chunk)
        per_item = grown / batch
        batch = max(1, min(4096, int((target - size) / per_item)))
    return pickle.dumps(items, protocol=4)


STREAM_FROM_MB = 500


def write_streamed(kind, megabytes, f):
    """A list of items, pickled one by one: PROTO 2, EMPTY_LIST, then
    MARK, items, APPENDS in batches, and STOP."""
    r = random.Random(f"{kind}-{megabytes}")
    make_item = KINDS[kind]
    target = megabytes * 1_000_000
    f.write(b"\x80\x02]")
    size, n = 3, 0
    while size < target:
        batch = [b"("]
        for _ in range(1000):
            buf = io.BytesIO()
            p = pickle.Pickler(buf, protocol=2)
            p.fast = True  # no memo: nothing in an item is shared
            p.dump(make_item(r, n))
            n += 1
            data = buf.getvalue()
            batch.append(data[2:-1])  # without its PROTO and STOP
        batch.append(b"e")
        chunk = b"".join(batch)
        f.write(chunk)
        size += len(chunk)
    f.write(b".")
    return size + 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--sizes", type=int, nargs="+", default=[1, 10])
    ap.add_argument("--kinds", nargs="+", default=list(KINDS))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for megabytes in args.sizes:
        for kind in args.kinds:
            path = os.path.join(args.out, f"{kind}-{megabytes}mb.pkl")
            if os.path.exists(path):
                continue
            with open(path + ".part", "wb") as f:
                if megabytes >= STREAM_FROM_MB:
                    size = write_streamed(kind, megabytes, f)
                else:
                    data = make(kind, megabytes)
                    f.write(data)
                    size = len(data)
            os.replace(path + ".part", path)
            print(f"wrote {path} ({size / 1e6:.1f} MB)", file=sys.stderr)


if __name__ == "__main__":
    main()
