#!/usr/bin/env bash
# Installs the Debian packages the build needs. Safe to run again.
set -euo pipefail
pkgs=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev zlib1g-dev libpcre2-dev libexpat1-dev libsqlite3-dev
  libbz2-dev liblzma-dev libwavpack-dev libjpeg-dev libssl-dev libzip-dev
  libcairo2-dev libfreetype-dev fonts-dejavu-core libpng-dev libunwind-dev
  clang libclang-rt-14-dev
  libsdl2-dev libxtst-dev xvfb xdotool x11-apps
  firebird3.0-server firebird3.0-utils libfbclient2 firebird-dev iproute2 procps
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# No service is started by a package's set-up (the tests start their own Firebird server; a container has no
# service manager): policy-rc.d refuses it for the time of the install.
policy=/usr/sbin/policy-rc.d
own_policy=""
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  own_policy=1
fi
status=0
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
[ -n "$own_policy" ] && $SUDO rm -f "$policy"
if [ $status -ne 0 ]; then
  # a package whose post-install script failed (a service that could not start) is still usable
  $SUDO dpkg --configure -a || true
  [ -x /usr/sbin/firebird ] || exit $status
fi
