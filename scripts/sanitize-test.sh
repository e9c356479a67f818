#!/bin/sh
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs it. Any sanitizer report fails the test that triggered it.
#
# Usage: scripts/sanitize-test.sh [BUILD_DIR]   (default: build-asan)
#   LUMERIDGE_SANITIZE_GUI=ON also builds and runs the Qt program's tests
#   (off by default: Qt itself is not instrumented, and they more than double
#   the build time on a two-core machine). The smoke test of the real program
#   is left out then: its waits for windows and its checks of the order of
#   log lines have time bounds that the sanitizers' slowdown breaks.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-asan}
JOBS=${JOBS:-$(nproc)}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMERIDGE_SANITIZE=ON -DLUMERIDGE_GUI="${LUMERIDGE_SANITIZE_GUI:-OFF}" -DLUMERIDGE_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan-suppressions.txt:print_suppressions=0}"
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" -E '^smoke_gui$'
