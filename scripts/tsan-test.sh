#!/bin/sh
# Builds the Qt tests that run worker threads (views and reliability) with
# ThreadSanitizer and runs them, shuffled and repeated. Fails on any report
# that involves one of our threads.
#
# Usage: scripts/tsan-test.sh [BUILD_DIR]   (default: build-tsan)
#   REPEAT=N runs each test binary N times over (default 3).
#
# Qt is not built with ThreadSanitizer. scripts/tsan-suppressions.txt covers
# the places where Qt's invisible locks make its own hand-overs look racy;
# reports whose threads include one of Qt's pooled threads (which run only
# Qt's own painting work) are counted apart and do not fail the run.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-tsan}
JOBS=${JOBS:-$(nproc)}
REPEAT=${REPEAT:-3}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMERIDGE_SANITIZE=thread -DLUMERIDGE_GUI=ON -DLUMERIDGE_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target test_gui_views test_gui_reliability

LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="suppressions=$ROOT/scripts/tsan-suppressions.txt:halt_on_error=0:exitcode=0:history_size=7:log_path=$LOGS/report"
status=0
for name in views reliability; do
  "$BUILD/tests/test_gui_$name" --gtest_repeat="$REPEAT" --gtest_shuffle --gtest_brief=1 || status=1
done

# One report per block between the separator lines.
ours=0
qt=0
for log in "$LOGS"/report*; do
  [ -e "$log" ] || continue
  counts=$(awk 'BEGIN { RS = "==================\n" }
                /WARNING: ThreadSanitizer/ { if (/Thread \(pooled\)/) qt++; else { ours++; print > "/dev/stderr" } }
                END { print ours + 0, qt + 0 }' "$log")
  ours=$((ours + ${counts% *}))
  qt=$((qt + ${counts#* }))
done
echo "ThreadSanitizer: $ours report(s) on our threads, $qt among Qt's pooled threads only"
[ "$ours" -eq 0 ] || status=1
exit "$status"
