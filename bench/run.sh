#!/bin/sh
# Runs lumeridge-cli's show and pack side by side with CPython doing the same
# work on the same files, and prints the time ratio, our throughput and the
# peak memory of each. Sizes are the corpus sizes in MB (default: 10 100).
# CPython takes minutes per 100 MB file, so by default it runs only on files
# of up to PY_UP_TO MB (default 10); past that its columns show "-".
#
#   sh bench/run.sh            # or: sh bench/run.sh 10
#   BUILD=build-other sh bench/run.sh 10
#   RUNS=5 sh bench/run.sh 10  # runs of ours per figure (default 3; median)
#   PY_UP_TO=100 sh bench/run.sh 100   # CPython on the 100 MB files too
#
# Times are CPU seconds (user + system), so that other work on the machine
# doesn't skew the ratio; CPython's is the work timed inside the interpreter
# (its start-up excluded), ours is the whole lumeridge-cli process, the
# median of RUNS runs. "ratio" is
# cpython / ours; memory is peak resident set size in MB; "same" says whether
# both wrote the same text (show) or equal pickles (pack). "MB/s" is
# megabytes of text per CPU second of ours: the text written (show) or read
# (pack); "wall" is our median wall time in seconds.
set -eu
cd "$(dirname "$0")/.."
. bench/figures.sh
BUILD=${BUILD:-build}
CLI=$BUILD/bin/lumeridge-cli
CORPUS=$BUILD/bench-corpus
WORK=$BUILD/bench-work
SIZES=${*:-10 100}
RUNS=${RUNS:-3}
PY_UP_TO=${PY_UP_TO:-10}

[ -x "$CLI" ] || { echo "no $CLI: build it first (make build)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time: run sh scripts/install-deps.sh" >&2; exit 1; }
command -v python3 >/dev/null || { echo "no python3" >&2; exit 1; }

python3 bench/gen_corpus.py --out "$CORPUS" --sizes $SIZES
mkdir -p "$WORK"

# measure NAME COMMAND...: runs the command, leaves its CPU seconds and peak
# memory (MB) in $cpu and $mem, and its standard output in $WORK/NAME.out
measure() {
    name=$1
    shift
    if ! /usr/bin/time -f "%U %S %M %e" -o "$WORK/$name.time" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"; then
        echo "failed: $* (see $WORK/$name.err)" >&2
        exit 1
    fi
    cpu=$(cpu_of "$WORK/$name.time")
    mem=$(mem_of "$WORK/$name.time")
    wall=$(awk 'END { printf "%.2f", $4 }' "$WORK/$name.time")
}

# measure_ours NAME COMMAND...: as measure, run $RUNS times; $cpu and $wall
# are the medians and $mem the largest. Our runs are short enough that the first one
# after CPython's can differ by a tenth of a second (the kernel handing out
# fresh pages): the median is the steady figure.
measure_ours() {
    name=$1
    shift
    cpus=""
    mems=""
    walls=""
    i=0
    while [ "$i" -lt "$RUNS" ]; do
        measure "$name" "$@"
        cpus="$cpus $cpu"
        mems="$mems $mem"
        walls="$walls $wall"
        i=$((i + 1))
    done
    cpu=$(median $cpus)
    wall=$(median $walls)
    mem=$(largest $mems)
}

ratio() {
    case $1 in -) echo - ;; *) awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1fx", (b > 0 ? a / b : 0) }' ;; esac
}
# rate BYTES CPU: megabytes per CPU second
rate() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.0f", (t > 0 ? n / 1e6 / t : 0) }'; }

line='%-15s %5s | %6s %5s %5s %7s %7s %5s %6s %6s %4s | %6s %5s %7s %7s %5s %6s %6s %4s\n'
printf "$line" "" "" show "" "" "" "" "" "" "" "" pack "" "" "" "" "" "" ""
printf "$line" file MB ours wall "MB/s" cpython ratio "text" "mem us" "mem py" same \
    ours "MB/s" cpython ratio "text" "mem us" "mem py" same
for size in $SIZES; do
    for kind in records numbers texts nested bigints bytes; do
        pkl=$CORPUS/$kind-${size}mb.pkl
        base=$WORK/$kind-${size}mb
        mb=$(awk -v s="$(wc -c <"$pkl")" 'BEGIN { printf "%.1f", s / 1e6 }')

        with_py=$(awk -v s="$size" -v m="$PY_UP_TO" 'BEGIN { print (s <= m ? 1 : 0) }')

        measure_ours show-ours "$CLI" show "$pkl"
        mv "$WORK/show-ours.out" "$base.ours.txt"
        show_ours=$cpu show_ours_mem=$mem show_wall=$wall
        text_bytes=$(wc -c <"$base.ours.txt")
        text_mb=$(awk -v s="$text_bytes" 'BEGIN { printf "%.0f", s / 1e6 }')
        show_py=- show_py_mem=- show_same=-
        if [ "$with_py" = 1 ]; then
            measure show-py python3 bench/cpython_work.py show "$pkl" "$base.py.txt"
            show_py=$(cat "$WORK/show-py.out") show_py_mem=$mem
            show_same=no
            cmp -s "$base.ours.txt" "$base.py.txt" && show_same=yes
        fi

        # Both pack the same text: the panel text form of the file.
        measure_ours pack-ours "$CLI" pack "$base.ours.txt" "$base.ours.pkl"
        pack_ours=$cpu pack_ours_mem=$mem
        pack_py=- pack_py_mem=- pack_same=-
        if [ "$with_py" = 1 ]; then
            measure pack-py python3 bench/cpython_work.py pack "$base.ours.txt" "$base.py.pkl"
            pack_py=$(cat "$WORK/pack-py.out") pack_py_mem=$mem
            pack_same=no
            python3 -c "import pickle, sys
sys.set_int_max_str_digits(0)
a, b = (pickle.load(open(p, 'rb')) for p in sys.argv[1:])
sys.exit(a != b)" "$base.ours.pkl" "$base.py.pkl" && pack_same=yes
        fi

        printf "$line" "$kind-${size}mb" "$mb" "$show_ours" "$show_wall" "$(rate "$text_bytes" "$show_ours")" \
            "$show_py" "$(ratio "$show_py" "$show_ours")" "$text_mb" "$show_ours_mem" "$show_py_mem" "$show_same" \
            "$pack_ours" "$(rate "$text_bytes" "$pack_ours")" "$pack_py" "$(ratio "$pack_py" "$pack_ours")" \
            "$text_mb" "$pack_ours_mem" "$pack_py_mem" "$pack_same"
        rm -f "$base.ours.txt" "$base.py.txt" "$base.ours.pkl" "$base.py.pkl"
    done
done
