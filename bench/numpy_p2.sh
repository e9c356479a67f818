#!/bin/sh
# lumeridge-cli show of a large protocol-2 numpy array pickle side by side
# with CPython's pickle.load + pformat on the same file. Protocol 2 carries
# the array's bytes as a text, _codecs.encode(text, 'latin1'), so this times
# the Latin-1 path. CPU seconds (user + system; CPython's timed inside the
# interpreter), the ratio cpython / ours, peak resident memory of each,
# whether both wrote the same text, and the time and memory of
# `lumeridge-cli inspect` on the file. The two take turns, RUNS times each;
# the figures are the medians.
#
#   sh bench/numpy_p2.sh               # 13,100,000 float64: a 157 MB pickle
#   COUNT=6000000 RUNS=7 sh bench/numpy_p2.sh
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
CLI=$BUILD/bin/lumeridge-cli
WORK=$BUILD/bench-work
COUNT=${COUNT:-13100000}
RUNS=${RUNS:-5}
PYTHON=${PYTHON:-/usr/bin/python3}
mkdir -p "$WORK"
FILE=$WORK/array_p2_$COUNT.pkl
[ -f "$FILE" ] || "$PYTHON" -c "import pickle, sys, numpy
a = numpy.random.RandomState(3).rand(int(sys.argv[1]))
open(sys.argv[2], 'wb').write(pickle.dumps(a, protocol=2))" "$COUNT" "$FILE"
size=$(awk -v s="$(wc -c <"$FILE")" 'BEGIN { printf "%.1f", s / 1e6 }')

. bench/figures.sh

py_cpus="" py_mems="" our_cpus="" our_mems="" in_cpus="" in_mems=""
i=0
while [ "$i" -lt "$RUNS" ]; do
    /usr/bin/time -f "%U %S %M" -o "$WORK/p2py.time" "$PYTHON" bench/cpython_work.py show "$FILE" "$WORK/p2py.out" >"$WORK/p2py.cpu"
    py_cpus="$py_cpus $(cat "$WORK/p2py.cpu")"
    py_mems="$py_mems $(mem_of "$WORK/p2py.time")"
    /usr/bin/time -f "%U %S %M" -o "$WORK/p2ours.time" "$CLI" show "$FILE" >"$WORK/p2ours.out"
    our_cpus="$our_cpus $(cpu_of "$WORK/p2ours.time")"
    our_mems="$our_mems $(mem_of "$WORK/p2ours.time")"
    /usr/bin/time -f "%U %S %M" -o "$WORK/p2in.time" "$CLI" inspect "$FILE" >/dev/null
    in_cpus="$in_cpus $(cpu_of "$WORK/p2in.time")"
    in_mems="$in_mems $(mem_of "$WORK/p2in.time")"
    i=$((i + 1))
done
py_cpu=$(median $py_cpus)
ours_cpu=$(median $our_cpus)
same=no
cmp -s "$WORK/p2ours.out" "$WORK/p2py.out" && same=yes
echo "file: $size MB, $COUNT float64 in protocol 2; medians of $RUNS turns each"
echo "cpython show: $py_cpu s, $(largest $py_mems) MB  (runs:$py_cpus)"
echo "ours show:    $ours_cpu s, $(largest $our_mems) MB  (runs:$our_cpus)"
awk -v a="$py_cpu" -v b="$ours_cpu" 'BEGIN { printf "ratio:        %.1fx (cpython / ours)\n", a / b }'
echo "same text:    $same"
echo "ours inspect: $(median $in_cpus) s, $(largest $in_mems) MB  (runs:$in_cpus)"
