#!/bin/sh
# Installs the Debian packages the build and the tests need, skipping the
# ones already present so a warm machine pays nothing.
set -eu
PACKAGES="cmake ninja-build g++ pkg-config make python3 python3-numpy libgmp-dev libicu-dev fonts-dejavu-core
  python3-pandas python3-sklearn python3-joblib zlib1g-dev libbz2-dev liblzma-dev libzip-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  xvfb xauth xdotool imagemagick openssl clang libclang-rt-14-dev time
  desktop-file-utils appstream libxml2-utils shared-mime-info xdg-utils libfile-mimeinfo-perl"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
