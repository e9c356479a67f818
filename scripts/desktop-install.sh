#!/bin/sh
# make install / make uninstall.
#   desktop-install.sh install   BUILD PREFIX
#   desktop-install.sh uninstall BUILD PREFIX
# install runs CMake's install into PREFIX and refreshes the MIME and desktop
# databases. uninstall removes exactly the files BUILD/install_manifest.txt
# lists, then the folders the install created that are empty again, and
# refreshes the databases (or removes them where nothing but ours was in them).
set -eu
action=$1
BUILD=$2
PREFIX=$3
case $PREFIX in /*) ;; *) PREFIX=$(pwd)/$PREFIX ;; esac
PREFIX=${PREFIX%/}
CREATED=$BUILD/install_created_dirs.txt

refresh_mime() {
  if [ -d "$PREFIX/share/mime/packages" ] && command -v update-mime-database >/dev/null; then
    update-mime-database "$PREFIX/share/mime" || true
  fi
}
refresh_desktop() {
  if [ -d "$PREFIX/share/applications" ] && command -v update-desktop-database >/dev/null; then
    update-desktop-database "$PREFIX/share/applications" || true
  fi
}

# Each folder from PREFIX down to DIR that doesn't exist yet, deepest last.
missing_dirs() {
  d=$PREFIX
  old_ifs=$IFS
  IFS=/
  for part in $1; do
    d=$d/$part
    [ -d "$d" ] || echo "$d"
  done
  IFS=$old_ifs
}

case $action in
install)
  [ -f "$BUILD/install_dirs.txt" ] || { echo "no $BUILD/install_dirs.txt: configure first" >&2; exit 1; }
  # The folders this install makes, added to those an earlier install into
  # the same prefix made (a second install must not forget them).
  new=$(mktemp)
  trap 'rm -f "$new"' EXIT
  [ -f "$CREATED" ] && cat "$CREATED" > "$new"
  while IFS= read -r dir || [ -n "$dir" ]; do
    missing_dirs "$dir"
  done < "$BUILD/install_dirs.txt" >> "$new"
  for dir in share/mime share/applications; do missing_dirs "$dir"; done >> "$new"
  sort -u "$new" > "$CREATED"
  cmake --install "$BUILD" --prefix "$PREFIX"
  refresh_mime
  refresh_desktop
  ;;
uninstall)
  [ -f "$BUILD/install_manifest.txt" ] || { echo "nothing installed from $BUILD (no install_manifest.txt)" >&2; exit 1; }
  while IFS= read -r file || [ -n "$file" ]; do
    case $file in "$PREFIX"/*) ;; *) echo "skipping $file: not under $PREFIX" >&2; continue ;; esac
    if [ -f "$file" ] || [ -L "$file" ]; then rm -f "$file"; fi
  done < "$BUILD/install_manifest.txt"
  # The databases are made from the files in packages/ and the .desktop
  # files; where the install created their folder and none of those is left,
  # what remains is made from ours alone.
  if [ -f "$CREATED" ] && grep -qx "$PREFIX/share/mime" "$CREATED" &&
     [ -z "$(ls -A "$PREFIX/share/mime/packages" 2>/dev/null)" ]; then
    rm -rf "$PREFIX/share/mime"
  else
    refresh_mime
  fi
  if [ -f "$CREATED" ] && grep -qx "$PREFIX/share/applications" "$CREATED" &&
     [ -z "$(find "$PREFIX/share/applications" -name '*.desktop' 2>/dev/null)" ]; then
    rm -f "$PREFIX/share/applications/mimeinfo.cache"
  else
    refresh_desktop
  fi
  # Deepest first, and only the empty ones.
  if [ -f "$CREATED" ]; then
    sort -r "$CREATED" | while IFS= read -r dir; do
      [ -d "$dir" ] && rmdir "$dir" 2>/dev/null || true
    done
    rm -f "$CREATED"
  fi
  ;;
*)
  echo "usage: $0 install|uninstall BUILD PREFIX" >&2
  exit 2
  ;;
esac
