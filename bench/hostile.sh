#!/bin/sh
# Runs bench/hostile_bench one benchmark per process, so that each line's
# peak_MB is that file's own, and prints one line per file: milliseconds
# per show (or refusal), peak resident megabytes, and whether it was shown
# or refused. Ends with the colliding / ordinary ratios of reading a
# million mapping keys and a million set elements, measured in one process
# side by side.
#
# Usage: BUILD=build sh bench/hostile.sh
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-build}
case $BUILD in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
BIN="$BUILD/bench/hostile_bench"
[ -x "$BIN" ] || cmake --build "$BUILD" --target hostile_bench >/dev/null
names=$("$BIN" --benchmark_list_tests | grep -v 'BM_Read')
printf '%-34s %10s %8s %8s  %s\n' benchmark ms peak_MB text_MB outcome
for name in $names; do
  "$BIN" --benchmark_filter="^$name\$" --benchmark_format=csv 2>/dev/null |
    awk -F, -v n="$name" 'NR > 1 && $1 ~ n {
      # name,iterations,real_time,cpu_time,time_unit,... counters follow
      printf "%-34s %10.2f", n, $3
      peak = ""; refused = ""; text = ""
      for (i = 1; i <= NF; ++i) {
        if (h[i] == "peak_MB") peak = $i
        if (h[i] == "refused") refused = $i
        if (h[i] == "text_MB") text = $i
      }
      printf " %8.1f %8s  %s\n", peak, text == "" ? "-" : sprintf("%.1f", text),
        refused == "" ? "shown" : (refused == 1 ? "refused" : "shown")
    }
    NR == 1 { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); h[i] = $i } }'
done
"$BIN" --benchmark_filter='BM_Read' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median"/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); t[$1] = $3
      printf "%-34s %10.2f ms (median of 3)\n", $1, $3 }
    END { for (k in t) if (k ~ /Colliding/) {
            o = k; sub(/Colliding/, "Ordinary", o)
            if (t[o] > 0) { w = k; sub(/^BM_ReadColliding/, "", w); sub(/\/.*/, "", w)
              printf "colliding / ordinary %s: %.2fx\n", tolower(w), t[k] / t[o] } } }'
