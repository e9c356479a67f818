#!/bin/sh
# Runs every fuzz target (or the ones named) for SECONDS each and prints one
# summary line per target: executions, corpus size, and whether it found a
# fault. Builds the targets first.
#
# Usage: fuzz/run.sh [-b BUILD_DIR] [-j JOBS] SECONDS [TARGET...]
#   BUILD_DIR defaults to build-fuzz; it is configured with clang and
#   LUMERIDGE_FUZZ=ON when it has no cache yet.
#
# Each target starts from its checked-in seeds in fuzz/corpus/<target>/ plus
# what earlier runs found (kept in BUILD_DIR/fuzz-corpus/<target>/, never in
# the source tree). A crashing input is saved as
# BUILD_DIR/fuzz-artifacts/<target>/crash-*; rerun it with
#   BUILD_DIR/fuzz/<target> FILE
# An input that runs longer than the per-input limit (5 s; 10 s for the
# round trip; FUZZ_TIMEOUT overrides both) is a fault like a crash, and is
# saved as BUILD_DIR/fuzz-artifacts/<target>/timeout-*.
# Exit status: 0 when no target found a fault.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build-fuzz"
JOBS=$(nproc)
while getopts b:j: opt; do
  case $opt in
    b) BUILD=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    j) JOBS=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-b BUILD_DIR] [-j JOBS] SECONDS [TARGET...]" >&2; exit 2; }
SECONDS_EACH=$1
shift
TARGETS=${*:-"pickle_reader_fuzz pickle_scan_fuzz roundtrip_fuzz literal_parser_fuzz ini_reader_fuzz lexer_fuzz container_fuzz"}

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DLUMERIDGE_FUZZ=ON -DLUMERIDGE_GUI=OFF -DLUMERIDGE_TESTS=OFF -DLUMERIDGE_BENCH=OFF >/dev/null
fi
# shellcheck disable=SC2086
cmake --build "$BUILD" -j "$JOBS" --target $TARGETS

# Leaks are real faults in a long run but the arena frees everything at
# once; keep detection on. Sanitizer reports end the run with the input.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
STATUS=0
for t in $TARGETS; do
  work="$BUILD/fuzz-corpus/$t"
  artifacts="$BUILD/fuzz-artifacts/$t"
  log="$BUILD/fuzz-logs/$t.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  result=ok
  # -rss_limit_mb: a small input that makes the core allocate gigabytes is a
  # fault too. -timeout: so is one that takes seconds. No input of 8 KiB may
  # take a reader or parser more than a few milliseconds of work; the limit
  # leaves room for the sanitizers and a busy machine. The round trip renders
  # and parses back texts up to the text limit, which takes longer.
  case $t in
    roundtrip_fuzz) timeout=${FUZZ_TIMEOUT:-10} ;;
    *) timeout=${FUZZ_TIMEOUT:-5} ;;
  esac
  "$BUILD/fuzz/$t" "$work" "$ROOT/fuzz/corpus/$t" \
    -max_total_time="$SECONDS_EACH" -max_len=8192 -timeout="$timeout" -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1 || result=FAULT
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  files=$(find "$work" -type f | wc -l)
  echo "$t: ${runs:-?} executions in ${SECONDS_EACH} s, corpus $files files, $result"
  if [ "$result" != ok ]; then
    STATUS=1
    grep -E "ERROR|SUMMARY|==[0-9]+==|Test unit written" "$log" | head -n 20 || true
  fi
done
exit $STATUS
