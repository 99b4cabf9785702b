#!/usr/bin/env bash
# Installs the Debian packages the build needs. Safe to run again.
set -euo pipefail
core=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev zlib1g-dev libpcre2-dev libexpat1-dev libsqlite3-dev
  libbz2-dev liblzma-dev libwavpack-dev libjpeg-dev libssl-dev libzip-dev libxlsxwriter-dev
  libcairo2-dev libfreetype-dev fonts-dejavu-core libpng-dev libunwind-dev
  clang libclang-rt-14-dev lld clang-tidy
  libsdl2-dev libxtst-dev libxcb1-dev xvfb xdotool x11-apps x11-utils
  iproute2 procps
  linux-perf  # where the benchmarks spend their time
  locales
)
# the database server the tests run their Firebird cases on (skipped, and said so, where it cannot be had)
firebird=(firebird3.0-server firebird3.0-utils libfbclient2 firebird-dev)
missing_of() {
  local out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || out+=("$p")
  done
  echo "${out[@]:-}"
}
read -r -a missing_core <<< "$(missing_of "${core[@]}")"
read -r -a missing_fb <<< "$(missing_of "${firebird[@]}")"
[ ${#missing_core[@]} -eq 0 ] && [ ${#missing_fb[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
if [ ${#missing_core[@]} -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${missing_core[@]}"
fi
if [ ${#missing_fb[@]} -gt 0 ]; then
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
  $SUDO apt-get install -y -qq --no-install-recommends "${missing_fb[@]}" || status=$?
  if [ -n "$own_policy" ]; then $SUDO rm -f "$policy"; fi
  if [ $status -ne 0 ]; then
    # a package whose post-install script failed (a service that could not start) is still usable
    $SUDO dpkg --configure -a || true
    if [ ! -x /usr/sbin/firebird ]; then
      echo "setup.sh: Firebird could not be installed; the tests will skip its cases" >&2
    fi
  fi
fi
exit 0
