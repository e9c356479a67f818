#!/bin/sh
# Compression bombs as lumeridge-cli show meets them: each small file
# decompresses to a pickle of SIZE_MIB MiB (default 2048, twice the limit
# of 1 GiB), and each must be refused quickly with little memory. Prints
# one line per file and build: its size, the seconds show took, its peak
# resident megabytes, and the reason it gave.
#
# Usage: BUILD=build sh bench/bombs.sh [SIZE_MIB]
#        BUILDS="before-build build" sh bench/bombs.sh   (side by side, alternating)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILDS=${BUILDS:-${BUILD:-build}}
PYTHON=${PYTHON:-/usr/bin/python3}
SIZE=${1:-2048}
DIR=$(mktemp -d "${TMPDIR:-/tmp}/lumeridge-bombs.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
"$PYTHON" "$ROOT/bench/make_bombs.py" "$DIR" "$SIZE"
printf '%-16s %-12s %10s %8s %8s  %s\n' file build bytes seconds peak_MB reason
for f in "$DIR"/bomb.*; do
  for b in $BUILDS; do
    case $b in /*) dir=$b ;; *) dir="$ROOT/$b" ;; esac
    /usr/bin/time -f '%e %M' -o "$DIR/time" "$dir/bin/lumeridge-cli" show "$f" >/dev/null 2>"$DIR/err" || true
    # time puts "Command exited with non-zero status" first when show fails.
    tail -n 1 "$DIR/time" >"$DIR/last"
    read -r secs kb <"$DIR/last"
    printf '%-16s %-12s %10s %8s %8.1f  %s\n' "$(basename "$f")" "$(basename "$b")" "$(wc -c <"$f")" "$secs" \
      "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$(head -c 200 "$DIR/err")"
  done
done
