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
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
