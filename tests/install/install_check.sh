#!/bin/sh
# make install / make uninstall into a scratch prefix, with a scratch HOME
# and XDG folders so nothing of the machine's own set-up takes part: the
# installed files validate, xdg-mime knows the type and our desktop entry
# as its default, both installed programs run (the window under Xvfb, with
# config.ini landing beside the real program), and uninstall leaves the
# prefix empty.
# Usage: install_check.sh SOURCE-DIR BUILD-DIR   (re-runs itself under xvfb-run)
set -eu
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
ID=org.lumeridge.Lumeridge

# A missing tool is a failure: scripts/install-deps.sh installs every one.
for tool in desktop-file-validate appstreamcli xmllint update-mime-database update-desktop-database \
            xdg-mime mimetype xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not found (run scripts/install-deps.sh)"; exit 1; }
done

if [ -z "${LUMERIDGE_INSTALL_IN_XVFB:-}" ]; then
  LUMERIDGE_INSTALL_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" sh "$0" "$@"
fi

FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
check_eq() { [ "$1" = "$2" ] || fail "$3: expected [$2], got [$1]"; }

# The sources validate before anything is installed.
desktop-file-validate "$SRC/packaging/$ID.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$SRC/packaging/$ID.metainfo.xml" || fail "appstreamcli validate"
xmllint --noout "$SRC/packaging/lumeridge-mime.xml" || fail "xmllint"

WORK=$(mktemp -d)
# The build folder's record of a real install is kept aside and put back.
for f in install_manifest.txt install_created_dirs.txt; do
  [ -f "$BUILD/$f" ] && cp "$BUILD/$f" "$WORK/saved-$f"
done
restore() {
  for f in install_manifest.txt install_created_dirs.txt; do
    rm -f "$BUILD/$f"
    [ -f "$WORK/saved-$f" ] && cp "$WORK/saved-$f" "$BUILD/$f"
  done
  rm -rf "$WORK"
}
trap restore EXIT

PREFIX=$WORK/prefix
mkdir -p "$PREFIX" "$WORK/home"
export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CONFIG_DIRS="$WORK/no-config"
export XDG_DATA_HOME="$PREFIX/share" XDG_DATA_DIRS="$PREFIX/share"
# No desktop environment: xdg-mime takes its generic path (mimetype reading
# the shared MIME database, the desktop database for defaults).
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID XDG_MENU_PREFIX

sh "$SRC/scripts/desktop-install.sh" install "$BUILD" "$PREFIX" > "$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; fail "install"; exit 1; }

for f in bin/lumeridge bin/lumeridge-cli lib/lumeridge/lumeridge lib/lumeridge/lumeridge-cli lib/lumeridge/icon.ico \
         share/applications/$ID.desktop share/mime/packages/$ID.xml share/metainfo/$ID.metainfo.xml \
         share/man/man1/lumeridge.1 share/man/man1/lumeridge-cli.1 share/bash-completion/completions/lumeridge-cli; do
  [ -f "$PREFIX/$f" ] || fail "not installed: $f"
done
for size in 16 32 48 64 128 256; do
  png=$PREFIX/share/icons/hicolor/${size}x${size}/apps/$ID.png
  check_eq "$(file -b "$png" | cut -d, -f1-2)" "PNG image data, $size x $size" "icon $size"
done
desktop-file-validate "$PREFIX/share/applications/$ID.desktop" || fail "installed desktop file"

# The MIME type by name and, for a file named otherwise, by its first bytes.
printf '\200\004K\001.' > "$WORK/some.pkl"
printf '\200\002K\001.' > "$WORK/some.data"
printf 'plain text\n' > "$WORK/other.txt"
check_eq "$(xdg-mime query filetype "$WORK/some.pkl")" application/x-python-pickle "filetype of some.pkl"
check_eq "$(xdg-mime query filetype "$WORK/some.data")" application/x-python-pickle "filetype by content"
check_eq "$(xdg-mime query filetype "$WORK/other.txt")" text/plain "filetype of a text file"
# update-desktop-database made the default; nobody ran xdg-mime default.
check_eq "$(xdg-mime query default application/x-python-pickle)" "$ID.desktop" "default application"

check_eq "$("$PREFIX/bin/lumeridge-cli" --version)" "lumeridge-cli $LUMERIDGE_VERSION" "installed lumeridge-cli --version"
check_eq "$(cd "$WORK" && "$PREFIX/bin/lumeridge-cli" show some.pkl)" "1" "installed lumeridge-cli show"

# The window, started through the launcher from another folder; Control+Q
# quits it and it writes config.ini beside the real program.
export QT_QPA_PLATFORM=xcb
( cd "$WORK" && PATH="$PREFIX/bin:$PATH" exec lumeridge > "$WORK/gui.out" 2> "$WORK/gui.err" ) &
PID=$!
W=""
for _ in $(seq 100); do
  W=$(xdotool search --onlyvisible --name '^Lumeridge \(' 2>/dev/null | head -1 || true)
  [ -n "$W" ] && break
  sleep 0.1
done
if [ -n "$W" ]; then
  xdotool windowfocus --sync "$W"
  xdotool key --delay 50 ctrl+q
else
  fail "installed lumeridge: no window"
fi
for _ in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$PID" 2>/dev/null; then kill "$PID"; fail "installed lumeridge: still running"; fi
set +e; wait "$PID"; rc=$?; set -e
check_eq "$rc" 0 "installed lumeridge exit status"
[ -f "$PREFIX/lib/lumeridge/config.ini" ] || fail "config.ini not beside the real program"
grep -qx "Script Path: $PREFIX/lib/lumeridge/lumeridge" "$WORK/gui.out" || fail "program path: $(grep 'Script Path' "$WORK/gui.out")"
[ -e "$WORK/config.ini" ] && fail "config.ini in the working folder"
# config.ini is the program's, not the install's: the user removes it.
rm -f "$PREFIX/lib/lumeridge/config.ini"

sh "$SRC/scripts/desktop-install.sh" uninstall "$BUILD" "$PREFIX" > "$WORK/uninstall.log" 2>&1 ||
  { cat "$WORK/uninstall.log"; fail "uninstall"; }
left=$(cd "$PREFIX" && find . -mindepth 1)
check_eq "$left" "" "left in the prefix after uninstall"

if [ "$FAILS" -ne 0 ]; then
  echo "$FAILS install check(s) failed"
  exit 1
fi
echo "install check passed"
