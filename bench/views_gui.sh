#!/bin/sh
# The views on the real widgets, offscreen: opening a ~10 MB records pickle
# and a list of 1,000,000 small mappings (step by step, then as a whole),
# filling the tree, and typing 200 keys in edit mode twice (into a number,
# so that the text stays a literal, and in the middle of the text), beside
# lumeridge-cli show on the same files. Each stretch reports the longest time
# the GUI thread went without serving events and its slowest single event,
# with the CPU time the GUI thread spent in it: on a busy machine the rest
# is time it waited for a core. Then the same for texts with enormous lines:
# one string of 4,000,000 characters (one line of the panel), a list of
# three such strings, and a line of 400,000 characters.
#
#   sh bench/views_gui.sh            # BUILD=build-other sh bench/views_gui.sh
#   VIEWS_SET=long sh bench/views_gui.sh      # the enormous lines alone
#   MEASURE=other/views_gui_measure sh bench/views_gui.sh   # another build's views
#   LONG_KEYS=20 ...                 # fewer keys on the enormous lines
#   VIEWS_SET=big sh bench/views_gui.sh       # the ~100 MB records file alone
#   VIEWS_SET=frame sh bench/views_gui.sh     # the 1,000,000-row DataFrame alone
#   VIEWS_SET=huge sh bench/views_gui.sh      # a ~1 GB records file, made on
#                                    # first use (minutes; not for CI)
# Each run of the views also reports its peak memory (resident, in MB), and
# walks the tree: the first node that opens (a DataFrame's first column of
# 1,000,000 rows) is opened and scrolled through to its 20,000th row, with
# the longest block of each. A mixed DataFrame of 1,000,000 rows (made with
# PYTHON, default /usr/bin/python3, when it has pandas) joins the files.
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
MEASURE=${MEASURE:-$BUILD/bench/views_gui_measure}
CLI=$BUILD/bin/lumeridge-cli
CORPUS=$BUILD/bench-corpus
[ -x "$MEASURE" ] || { echo "no $MEASURE: build the target views_gui_measure" >&2; exit 1; }
[ -x "$CLI" ] || { echo "no $CLI: build the target lumeridge-cli" >&2; exit 1; }

python3 bench/gen_corpus.py --out "$CORPUS" --sizes 10 >/dev/null
SMALL=$CORPUS/small-dicts-1m.pkl
[ -f "$SMALL" ] || python3 -c "
import pickle, sys
pickle.dump([{'n': i, 'ok': i % 2 == 0} for i in range(1000000)], open(sys.argv[1], 'wb'), protocol=4)
" "$SMALL"

LONG=$CORPUS/long-line-4m.pkl
LONG3=$CORPUS/long-lines-3x4m.pkl
LINE400K=$CORPUS/long-line-400k.pkl
[ -f "$LONG" ] || python3 -c "
import pickle, sys
pickle.dump({'s': 'x' * 4000000}, open(sys.argv[1], 'wb'), protocol=3)
pickle.dump(['ab' * 2000000, 'y' * 4000000, 'z' * 4000000], open(sys.argv[2], 'wb'), protocol=3)
pickle.dump({'s': 'q' * 400000, 'n': 1}, open(sys.argv[3], 'wb'), protocol=3)
" "$LONG" "$LONG3" "$LINE400K"

FRAME=$CORPUS/frame-1m.pkl
PYTHON=${PYTHON:-/usr/bin/python3}
[ -f "$FRAME" ] || ! "$PYTHON" -c "import pandas" 2>/dev/null ||
    "$PYTHON" tests/data/pandas/make_pandas.py --big 1000000 "$FRAME"
[ -f "$FRAME" ] || FRAME=""

LONG_FILES="$LONG $LONG3 $LINE400K"
case ${VIEWS_SET:-all} in
long) FILES="" ;;
frame)
    FILES=$FRAME
    LONG_FILES=""
    ;;
big | huge)
    mb=100
    [ "$VIEWS_SET" = huge ] && mb=1000
    python3 bench/gen_corpus.py --out "$CORPUS" --sizes $mb --kinds records
    FILES="$CORPUS/records-${mb}mb.pkl"
    LONG_FILES=""
    ;;
*) FILES="$CORPUS/records-10mb.pkl $SMALL $FRAME" ;;
esac

# measure FILE...: the views on the files, with the peak memory of the run.
measure() {
    /usr/bin/time -f "peak memory: %M KB" -o "$CORPUS/views.time" "$MEASURE" "$@"
    awk '{ printf "%s %.0f MB\n", "peak memory of the views run:", $3 / 1024 }' "$CORPUS/views.time"
}

# Wall time, and CPU time, which a busy machine inflates less: the median of
# RUNS runs (default 5), each file read once before so that it is cached.
RUNS=${RUNS:-5}
for f in $FILES $LONG_FILES; do
    "$CLI" show "$f" >/dev/null
    i=0
    while [ "$i" -lt "$RUNS" ]; do
        start=$(date +%s%N)
        cpu=$( { /usr/bin/time -f '%U %S' "$CLI" show "$f" >/dev/null; } 2>&1 | tail -1)
        end=$(date +%s%N)
        echo "$(( (end - start) / 1000000 )) $(echo "$cpu" | awk '{printf "%.0f", ($1 + $2) * 1000}')"
        i=$((i + 1))
    done | sort -n | awk -v name="$(basename "$f")" '
        { wall[NR] = $1; cpu[NR] = $2 }
        END { m = int((NR + 1) / 2); printf "lumeridge-cli show %s: %d ms (cpu %d ms), median of %d\n", name, wall[m], cpu[m], NR }'
done
export QT_QPA_PLATFORM=offscreen VIEWS_OPENS=${VIEWS_OPENS:-3}
[ -z "$FILES" ] || measure $FILES
[ -z "$LONG_FILES" ] || (export VIEWS_KEYS=${LONG_KEYS:-200} && measure $LONG_FILES)
