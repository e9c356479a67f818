#!/bin/sh
# lumeridge-cli show of a large DataFrame pickle side by side with CPython's
# pickle.load + pformat with pandas on the same file: CPU seconds (user +
# system; CPython's timed inside the interpreter, after pandas is imported),
# the ratio cpython / ours, peak resident memory of each, and whether both
# wrote the same text. The two take turns, RUNS times each, so that the
# machine's load falls on both alike; the figures are the medians.
#
#   sh bench/pandas_show.sh            # 1,050,000 rows, about 51 MB
#   ROWS=3000000 RUNS=7 sh bench/pandas_show.sh
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
CLI=$BUILD/bin/lumeridge-cli
WORK=$BUILD/bench-work
ROWS=${ROWS:-1050000}
RUNS=${RUNS:-5}
PYTHON=${PYTHON:-/usr/bin/python3}
mkdir -p "$WORK"
FILE=$WORK/frame_$ROWS.pkl
[ -f "$FILE" ] || "$PYTHON" tests/data/pandas/make_pandas.py --big "$ROWS" "$FILE"
size=$(awk -v s="$(wc -c <"$FILE")" 'BEGIN { printf "%.1f", s / 1e6 }')

. bench/figures.sh

py_cpus="" py_mems="" our_cpus="" our_mems=""
i=0
while [ "$i" -lt "$RUNS" ]; do
    /usr/bin/time -f "%U %S %M" -o "$WORK/py.time" "$PYTHON" bench/pandas_work.py "$FILE" "$WORK/py.out" >"$WORK/py.cpu"
    py_cpus="$py_cpus $(cat "$WORK/py.cpu")"
    py_mems="$py_mems $(mem_of "$WORK/py.time")"
    /usr/bin/time -f "%U %S %M" -o "$WORK/ours.time" "$CLI" show "$FILE" >"$WORK/ours.out"
    our_cpus="$our_cpus $(cpu_of "$WORK/ours.time")"
    our_mems="$our_mems $(mem_of "$WORK/ours.time")"
    i=$((i + 1))
done
py_cpu=$(median $py_cpus)
ours_cpu=$(median $our_cpus)
same=no
cmp -s "$WORK/ours.out" "$WORK/py.out" && same=yes
echo "file: $size MB, $ROWS rows; medians of $RUNS turns each"
echo "cpython: $py_cpu s, $(largest $py_mems) MB  (runs:$py_cpus)"
echo "ours:    $ours_cpu s, $(largest $our_mems) MB  (runs:$our_cpus)"
awk -v a="$py_cpu" -v b="$ours_cpu" 'BEGIN { printf "ratio:   %.1fx (cpython / ours)\n", a / b }'
echo "same text: $same"
