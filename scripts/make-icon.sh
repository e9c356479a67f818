#!/bin/sh
# Renders assets/icon.mvg into the multi-size Windows icon assets/icon.ico
# (ImageMagick). The .ico is checked in, so building needs no ImageMagick.
set -eu
cd "$(dirname "$0")/../assets"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -background none -size 256x256 mvg:icon.mvg "$tmp/icon-256.png"
for size in 16 24 32 48 64 128; do
  convert "$tmp/icon-256.png" -resize ${size}x${size} "$tmp/icon-$size.png"
done
convert "$tmp/icon-16.png" "$tmp/icon-24.png" "$tmp/icon-32.png" "$tmp/icon-48.png" \
  "$tmp/icon-64.png" "$tmp/icon-128.png" "$tmp/icon-256.png" icon.ico
echo "wrote $(pwd)/icon.ico"
