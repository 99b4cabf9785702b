#!/usr/bin/env bash
# Installs dependencies, builds with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
# GCC, which builds the module and the host by default, must accept every unit too: a syntax-only pass. It runs
# at the lowest priority beside the clang build and the tests, on what they leave a core idle (the links, the
# display tests that run alone), and its verdict is awaited at the end; before it, it cost minutes of its own.
syntax_log=$(mktemp)
nice -n 19 scripts/syntax-check.sh gcc >"$syntax_log" 2>&1 &
syntax_pid=$!
trap '[ -n "$syntax_pid" ] && kill "$syntax_pid" 2>/dev/null' EXIT
# The tests are built with clang: it compiles the sanitized build in less than half GCC's time, and its
# sanitizers check more (enumerations, calls through function pointers of another type).
if [ -f build/test/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' build/test/CMakeCache.txt; then
  rm -rf build/test
fi
CC=clang CXX=clang++ cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKB_SANITIZE=ON -DKB_TESTS=ON
cmake --build build/test -j "$jobs"
# clang-tidy over the sources the last commit (KB_TIDY_BASE: since that revision) touched, at a low priority
# beside the tests; the whole tree takes too long for CI (scripts/tidy.sh)
tidy_base=${KB_TIDY_BASE:-HEAD~1}
tidy_log=$(mktemp)
tidy_pid=""
if git rev-parse --verify -q "$tidy_base^{commit}" >/dev/null; then
  scripts/tidy.sh --since "$tidy_base" >"$tidy_log" 2>&1 &
  tidy_pid=$!
else
  echo "test.sh: no revision $tidy_base, clang-tidy left out" >&2
fi
# The display tests get an X server of their own (Xvfb, on a display number it picks) in KB_TEST_DISPLAY;
# every other test stays headless: no DISPLAY reaches them.
unset DISPLAY WAYLAND_DISPLAY
xvfb_pid=""
fb_dir=""
cleanup() {
  [ -n "$syntax_pid" ] && kill "$syntax_pid" 2>/dev/null
  [ -n "$tidy_pid" ] && kill "$tidy_pid" 2>/dev/null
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
status=0
ctest_log=$(mktemp)
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee "$ctest_log" || status=$?
syntax_status=0
wait "$syntax_pid" || syntax_status=$?
syntax_pid=""
cat "$syntax_log"
rm -f "$syntax_log"
if [ "$syntax_status" -ne 0 ]; then
  echo "test.sh: GCC does not accept every unit (scripts/syntax-check.sh gcc)"
  [ "$status" -ne 0 ] || status=$syntax_status
fi
if [ -n "$tidy_pid" ]; then
  tidy_status=0
  wait "$tidy_pid" || tidy_status=$?
  tidy_pid=""
  cat "$tidy_log"
  if [ "$tidy_status" -ne 0 ]; then
    echo "test.sh: clang-tidy found faults (or failed) in the changed sources"
    [ "$status" -ne 0 ] || status=$tidy_status
  fi
fi
# the tests' summary closes the output
grep -E '^[0-9]+% tests passed|^Total Test time' "$ctest_log" || true
rm -f "$tidy_log" "$ctest_log"
exit "$status"
