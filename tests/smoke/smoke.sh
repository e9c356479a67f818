#!/bin/sh
# Smoke test of the real program on a virtual X display: start-up and quit
# log lines, window title, config.ini, wait mode, faulty settings files, and
# an open -> edit -> save -> open cycle of a pickle.
# Usage: LUMERIDGE_VERSION=V smoke.sh PATH-TO-lumeridge   (re-runs itself
# under xvfb-run); V is the version the title shows.
set -eu

BIN=$(readlink -f "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
# -noreset: by default the server resets when its last client leaves, and a
# program started during that reset cannot connect (Qt then aborts).
if [ -z "${LUMERIDGE_SMOKE_IN_XVFB:-}" ]; then
  LUMERIDGE_SMOKE_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" sh "$0" "$@"
fi
unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
check_eq() { [ "$1" = "$2" ] || fail "$3: expected [$2], got [$1]"; }

# A fresh folder holding a copy of the program and its icon; config.ini is
# written beside the program.
fresh() {
  D="$WORK/$1"
  mkdir -p "$D"
  cp "$BIN" "$D/lumeridge"
  cp "$(dirname "$BIN")/icon.ico" "$D/icon.ico"
}

# Waits for the program's window; prints its id.
find_window() {
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --name '^Lumeridge \(' 2>/dev/null | head -1 || true)
    if [ -n "$w" ]; then echo "$w"; return 0; fi
    sleep 0.1
  done
  return 1
}

keys() {
  xdotool windowfocus --sync "$1"
  shift
  xdotool key --delay 50 "$@"
}

# Waits for the process to end and checks its exit status is 0.
expect_exit0() {
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then kill "$1"; fail "$2: still running"; return; fi
  set +e; wait "$1"; rc=$?; set -e
  check_eq "$rc" 0 "$2: exit status"
  [ "$rc" -eq 0 ] || tail -5 "$D/err.log" "$D/out.log" 2>/dev/null || true
}

# ---- first start without config.ini, quit with Control+Q -------------------
fresh first
( cd "$D" && exec ./lumeridge > out.log 2> err.log ) &
PID=$!
W=$(find_window) || fail "first start: no window"
check_eq "$(xdotool getwindowname "$W")" "Lumeridge ($LUMERIDGE_VERSION) - *untitled* [Edit]" "first start title"
keys "$W" ctrl+q
expect_exit0 "$PID" "first start"
expected=$(printf '%s\n' \
  "Loading Modules..." "Loading settings" "Settings file does not exists. Creating..." \
  "Set window geometry to: 981x407+182+182" "Set window state: normal" \
  "Creating color-tags..." "Testing coloring..." \
  "Path to icon file: $D/icon.ico" "Script Path: $D/lumeridge" \
  "Startup Arguments: ['./lumeridge']" "No opened file by startup")
check_eq "$(head -11 "$D/out.log")" "$expected" "first start log"
check_eq "$(tail -3 "$D/out.log")" "$(printf 'Inventing quitting...\nSaving settings.\nQuitting!')" "quit log"
check_eq "$(cat "$D/config.ini"; echo .)" "$(printf '[WINDOW]\ngeometry = 981x407+182+182\nstate = normal\n\n.')" "config.ini after quit"

# ---- Qt's own options mean nothing on the program's command line ----------
fresh qtoptions
( cd "$D" && exec ./lumeridge -geometry 200x150+5+5 -qwindowtitle Hijacked -reverse > out.log 2> err.log ) &
PID=$!
W=$(find_window) || fail "Qt options: no window (or not the program's title)"
check_eq "$(xdotool getwindowname "$W")" "Lumeridge ($LUMERIDGE_VERSION) - *untitled* [Edit]" "Qt options: title"
check_eq "$(xdotool getwindowgeometry "$W" | sed -n 's/.*Geometry: //p')" "981x407" "Qt options: size from the settings"
grep -q "^Startup Arguments: \['./lumeridge', '-geometry', '200x150+5+5', '-qwindowtitle', 'Hijacked', '-reverse'\]$" "$D/out.log" \
  || fail "Qt options: the arguments as given"
# The first argument is the file to open, whatever it looks like.
grep -q '^Error: The Path "-geometry" is not valid.$' "$D/out.log" || fail "Qt options: -geometry tried as a file"
for _ in $(seq 50); do
  B=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1 || true)
  [ -n "$B" ] && break; sleep 0.1
done
[ -n "$B" ] && keys "$B" Return || fail "Qt options: no error box for the file -geometry"
keys "$W" ctrl+q
expect_exit0 "$PID" "Qt options"

# ---- --wait: no window before Enter; then a normal run ---------------------
fresh wait
mkfifo "$D/in"
( cd "$D" && exec ./lumeridge --wait < in > out.log 2> err.log ) &
PID=$!
exec 3> "$D/in"
sleep 1
check_eq "$(xdotool search --onlyvisible --name '^Lumeridge \(' 2>/dev/null | wc -l)" 0 "wait: window before Enter"
check_eq "$(cat "$D/out.log")" "$(printf 'Loading Modules...\nWait mode enabled\nPress enter to continue...')" "wait: log before Enter"
echo >&3
W=$(find_window) || fail "wait: no window after Enter"
keys "$W" ctrl+q
exec 3>&-
expect_exit0 "$PID" "wait"

# ---- --wait with a closed standard input and no icon -----------------------
fresh closed
rm "$D/icon.ico"
( cd "$D" && exec ./lumeridge --wait < /dev/null > out.log 2> err.log ) &
PID=$!
# The Load Error box comes first; Return closes it.
for _ in $(seq 50); do
  B=$(xdotool search --onlyvisible --name '^Load Error$' 2>/dev/null | head -1 || true)
  [ -n "$B" ] && break; sleep 0.1
done
[ -n "$B" ] && keys "$B" Return || fail "closed stdin: no Load Error box"
W=$(find_window) || fail "closed stdin: no window"
keys "$W" ctrl+q
expect_exit0 "$PID" "closed stdin"
grep -q '^Can not load Corvello Icon! ' "$D/out.log" || fail "closed stdin: icon log line"

# ---- faulty settings files: the program starts and quits cleanly -----------
bad_config() {
  fresh "bad-$1"
  printf "$2" > "$D/config.ini"
  ( cd "$D" && exec ./lumeridge > out.log 2> err.log ) &
  PID=$!
  W=$(find_window) || fail "$1: no window"
  keys "$W" ctrl+q
  expect_exit0 "$PID" "$1"
}
bad_config garbled '[WINDOW\n;;;\n=\n'
bad_config undecodable '[WINDOW]\ngeometry = \377\376\n'
bad_config keyfirst 'geometry = 100x100+0+0\n[WINDOW]\n'
bad_config geometry '[WINDOW]\ngeometry = abc\nstate = sideways\n'
grep -q '^Error while reading config-file: ' "$WORK/bad-keyfirst/out.log" || fail "keyfirst: no reader error logged"

. "$HERE/paste.sh"
if [ -x "$HERE/document_cycle.sh" ]; then
  . "$HERE/document_cycle.sh"
fi

if [ "$FAILS" -ne 0 ]; then
  echo "$FAILS smoke check(s) failed"
  exit 1
fi
echo "smoke test passed"
