#!/bin/bash
# Long stress run of the real program on a virtual X display: start it with
# a pickle, switch to edit mode, type bursts of literal text (so refresh and
# tree threads keep running), do New and Open in between, and quit at a
# random point; every run must end by itself with exit status 0.
# Usage: stress.sh PATH-TO-lumeridge [SECONDS=300] [SEED=1]
# Prints one line per failed run and a summary; exit status 1 on any failure.
# The logs of failed runs are kept in $LUMERIDGE_STRESS_KEEP (default
# /tmp/lumeridge-stress-failures).
set -u

BIN=$(readlink -f "$1")
SECONDS_TOTAL=${2:-300}
SEED=${3:-1}
if [ -z "${LUMERIDGE_STRESS_IN_XVFB:-}" ]; then
  mkdir -p "${LUMERIDGE_STRESS_KEEP:-/tmp/lumeridge-stress-failures}"
  LUMERIDGE_STRESS_IN_XVFB=1 exec xvfb-run -a -e "${LUMERIDGE_STRESS_KEEP:-/tmp/lumeridge-stress-failures}/xvfb.log" \
    -s "-screen 0 1280x800x24 -noreset" bash "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
RANDOM=$SEED
KEEP=${LUMERIDGE_STRESS_KEEP:-/tmp/lumeridge-stress-failures}
mkdir -p "$KEEP"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$BIN" "$WORK/lumeridge"
cp "$(dirname "$BIN")/icon.ico" "$WORK/icon.ico"

# Pickles to start with and to open: written by python3 when present.
python3 - "$WORK" <<'EOF'
import pickle, sys
d = sys.argv[1]
values = [
    {'k': [1, 2, {'x': None}], 'n': 3},
    [{'a': 1}, {'b': [2, 3]}, 4, 'text'],
    [{'k%d' % i: [i, 'v'], 'n': None} for i in range(3000)],
    (1, 2.5, 3j, b'bytes', {1, 2}),
]
for i, v in enumerate(values):
    with open('%s/%d.pkl' % (d, i), 'wb') as f:
        pickle.dump(v, f, protocol=i % 5)
with open('%s/broken.pkl' % d, 'wb') as f:
    f.write(b'\x80\x03]q\x00(K\x01')
EOF
FILES=("$WORK/0.pkl" "$WORK/1.pkl" "$WORK/2.pkl" "$WORK/3.pkl" "$WORK/broken.pkl")
FRAGMENTS=("[" "]" "{" "}" "'key': " "[1, 2, 3], " "{'a': None}, " "'text'" ", " "42" "# c" "(1, 2)" "b'x'" "3j")

pick() { local a=("$@"); echo "${a[RANDOM % ${#a[@]}]}"; }

find_window() {
  for _ in $(seq 150); do
    w=$(xdotool search --onlyvisible --pid "$1" --name '^Lumeridge \(' 2>/dev/null | head -1 || true)
    if [ -n "$w" ]; then echo "$w"; return 0; fi
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Without a window manager nothing moves the focus to a new box, so every
# key goes to the process's top box if one is up, else to its main window.
send() {
  local top="" w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in
      "Lumeridge ("*|"") ;;
      *) top=$w ;;
    esac
  done
  xdotool windowfocus --sync "${top:-$W}" 2>/dev/null
  xdotool "$@"
}

runs=0 refused=0 failures=0 keys=0 opens=0 news=0 hangs=0 crashes=0
end=$((SECONDS + SECONDS_TOTAL))
while [ $SECONDS -lt $end ]; do
  runs=$((runs + 1))
  log="$WORK/out.log"
  start=$(pick "${FILES[@]}")
  ( cd "$WORK" && exec ./lumeridge "$start" > "$log" 2> "$WORK/err.log" ) &
  pid=$!
  keep() { cp "$log" "$KEEP/run$runs.out"; cp "$WORK/err.log" "$KEEP/run$runs.err"; echo "  started with $start; logs in $KEEP/run$runs.*"; }
  if ! W=$(find_window "$pid"); then
    if grep -q 'could not connect to display' "$WORK/err.log"; then
      # The virtual display refused a connection (seen under heavy load):
      # no run of the program took place.
      wait "$pid" 2>/dev/null; runs=$((runs - 1)); refused=$((refused + 1)); continue
    fi
    echo "run $runs: no window"; failures=$((failures + 1)); kill -9 "$pid" 2>/dev/null; wait "$pid"; keep; continue
  fi
  send key ctrl+e
  rounds=$((1 + RANDOM % 8))
  for _ in $(seq $rounds); do
    text=""
    for _ in $(seq $((1 + RANDOM % 40))); do text+=$(pick "${FRAGMENTS[@]}"); done
    send type --delay 1 -- "$text"
    keys=$((keys + ${#text}))
    send key --delay 1 Return BackSpace Left End
    keys=$((keys + 4))
    case $((RANDOM % 6)) in
      0) news=$((news + 1))
         send key ctrl+n; sleep 0.2; send key Return ;;   # Yes in the question box
      1) opens=$((opens + 1))
         send key ctrl+o; sleep 0.5
         send type --delay 1 -- "$(pick "${FILES[@]}")"; send key Return; sleep 0.3
         send key Return ;;                                  # OK in a warning or error box
      2) send key ctrl+e ;;
    esac
    [ $((RANDOM % 4)) -eq 0 ] && break                          # quit early at a random point
  done
  # Quit; answer OK if it asks about unsaved changes, and close any box left.
  for _ in 1 2 3 4 5; do
    kill -0 "$pid" 2>/dev/null || break
    send key ctrl+q; sleep 0.2
    kill -0 "$pid" 2>/dev/null || break
    send key Return; sleep 0.3
  done
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "run $runs: still running after quit; windows:" \
      "$(xdotool search --pid "$pid" 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done | tr '\n' '|')"
    tail -n 3 "$log"
    hangs=$((hangs + 1)); failures=$((failures + 1)); keep
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    continue
  fi
  wait "$pid"; rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "run $runs: exit status $rc"; tail -n 3 "$WORK/err.log" "$log"
    crashes=$((crashes + 1)); failures=$((failures + 1)); keep
  elif ! grep -qx 'Quitting!' "$log"; then
    echo "run $runs: no quit in the log; last line [$(tail -1 "$log")]"; failures=$((failures + 1)); keep
  fi
done
echo "stress: $runs runs in ${SECONDS_TOTAL}s (seed $SEED), about $keys keys typed," \
  "$news News, $opens opens; $failures failures ($crashes bad exits, $hangs hangs);" \
  "$refused starts refused by the display"
[ "$failures" -eq 0 ]
