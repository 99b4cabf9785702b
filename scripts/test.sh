#!/usr/bin/env bash
# Installs dependencies, builds with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
# GCC, which builds the module and the host by default, must accept every unit too: a syntax-only pass
scripts/syntax-check.sh gcc
# The tests are built with clang: it compiles the sanitized build in less than half GCC's time, and its
# sanitizers check more (enumerations, calls through function pointers of another type).
if [ -f build/test/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' build/test/CMakeCache.txt; then
  rm -rf build/test
fi
CC=clang CXX=clang++ cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKB_SANITIZE=ON -DKB_TESTS=ON
cmake --build build/test -j "$jobs"
# The display tests get an X server of their own (Xvfb, on a display number it picks) in KB_TEST_DISPLAY;
# every other test stays headless: no DISPLAY reaches them.
unset DISPLAY WAYLAND_DISPLAY
xvfb_pid=""
fb_dir=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -n "$fb_dir" ] && scripts/firebird.sh stop "$fb_dir"
  true
}
trap cleanup EXIT
# The database tests run on SQLite and on a private Firebird server (KB_TEST_FIREBIRD and its user).
eval "$(scripts/firebird.sh start)"
fb_dir=${KB_FIREBIRD_DIR:-}
[ -n "$fb_dir" ] || echo "test.sh: no Firebird server started; the Firebird cases are skipped" >&2
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>"$fifo" 2>/dev/null &
xvfb_pid=$!
read -r -t 10 number < "$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
rm -f "$fifo"
export KB_TEST_DISPLAY=":$number"
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600
