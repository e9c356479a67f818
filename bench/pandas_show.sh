#!/bin/sh
# lumeridge-cli show of a large DataFrame pickle side by side with CPython's
# pickle.load + pformat with pandas on the same file: CPU seconds (user +
# system; CPython's timed inside the interpreter, after pandas is imported),
# the ratio cpython / ours, peak resident memory of each, and whether both
# wrote the same text.
#
#   sh bench/pandas_show.sh            # 1,500,000 rows, about 50 MB
#   ROWS=3000000 sh bench/pandas_show.sh
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
CLI=$BUILD/bin/lumeridge-cli
WORK=$BUILD/bench-work
ROWS=${ROWS:-1500000}
PYTHON=${PYTHON:-/usr/bin/python3}
mkdir -p "$WORK"
FILE=$WORK/frame_$ROWS.pkl
[ -f "$FILE" ] || "$PYTHON" tests/data/pandas/make_pandas.py --big "$ROWS" "$FILE"
size=$(du -m "$FILE" | cut -f1)

/usr/bin/time -f "%U %S %M" -o "$WORK/py.time" "$PYTHON" bench/pandas_work.py "$FILE" "$WORK/py.out" >"$WORK/py.cpu"
py_cpu=$(cat "$WORK/py.cpu")
py_mem=$(awk 'END { printf "%.0f", $3 / 1024 }' "$WORK/py.time")
best=""
for i in 1 2 3; do
    /usr/bin/time -f "%U %S %M" -o "$WORK/ours.time" "$CLI" show "$FILE" >"$WORK/ours.out"
    cpu=$(awk 'END { printf "%.3f", $1 + $2 }' "$WORK/ours.time")
    mem=$(awk 'END { printf "%.0f", $3 / 1024 }' "$WORK/ours.time")
    best="$best $cpu"
done
ours_cpu=$(echo $best | tr ' ' '\n' | sort -n | sed -n 2p)
same=no
cmp -s "$WORK/ours.out" "$WORK/py.out" && same=yes
echo "file: $size MB, $ROWS rows"
echo "cpython: $py_cpu s, $py_mem MB"
echo "ours:    $ours_cpu s (median of 3), $mem MB"
awk -v a="$py_cpu" -v b="$ours_cpu" 'BEGIN { printf "ratio:   %.1f (cpython / ours)\n", a / b }'
echo "same text: $same"
