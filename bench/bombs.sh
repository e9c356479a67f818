#!/bin/sh
# Compression bombs as lumeridge-cli show meets them: each small file
# decompresses to a pickle of SIZE_MIB MiB (default 2048, twice the limit
# of 1 GiB), and each must be refused quickly with little memory. Prints
# one line per file: its size, the seconds show took, its peak resident
# megabytes, and the reason it gave.
#
# Usage: BUILD=build sh bench/bombs.sh [SIZE_MIB]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-build}
case $BUILD in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
CLI="$BUILD/bin/lumeridge-cli"
PYTHON=${PYTHON:-/usr/bin/python3}
SIZE=${1:-2048}
DIR=$(mktemp -d "${TMPDIR:-/tmp}/lumeridge-bombs.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
"$PYTHON" "$ROOT/bench/make_bombs.py" "$DIR" "$SIZE"
printf '%-16s %10s %8s %8s  %s\n' file bytes seconds peak_MB reason
for f in "$DIR"/bomb.*; do
  /usr/bin/time -f '%e %M' -o "$DIR/time" "$CLI" show "$f" >/dev/null 2>"$DIR/err" || true
  read -r secs kb <"$DIR/time"
  printf '%-16s %10s %8s %8.1f  %s\n' "$(basename "$f")" "$(wc -c <"$f")" "$secs" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" \
    "$(head -c 160 "$DIR/err")"
done
