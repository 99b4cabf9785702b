#!/usr/bin/env bash
# The freeing check at the 4th and the 5th firing of every event, which CI's time does not take: the object's
# and the form's cases with the style and without, and what else users free, each firing in four parts that run
# side by side (KB_CHECK_JOBS at once, 3 by default); and every windowed class resized and re-parented while it
# edits, at those firings, in two parts of each. Builds the test program as scripts/test.sh does, writes a
# log per part into build/test/firings/ and prints each part's verdict and counts.
# Usage: scripts/check-firings.sh [FIRINGS] (the last firing walked, 5 by default; 4 walks the 4th alone)
set -euo pipefail
cd "$(dirname "$0")/.."
last=${1:-5}
jobs=${KB_CHECK_JOBS:-3}
case "$last" in
  4 | 5) ;;
  *) echo "usage: $0 [4|5]" >&2; exit 2 ;;
esac
CC=clang CXX=clang++ cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKB_SANITIZE=ON -DKB_TESTS=ON >/dev/null
cmake --build build/test -j "$jobs" --target test_driver
logs=build/test/firings
rm -rf "$logs"
mkdir -p "$logs"
cases=()
for firing in $(seq 4 "$last"); do
  for run in FreeingLaterFirings FreeingLaterFiringsStyled FreeingLaterFiringsOthers; do
    for part in 1 2 3 4; do cases+=("$run.Firing${firing}Part$part"); done
  done
done
# these walk each firing from the 4th to the last themselves
for run in CheckFreeingHandlersResized CheckFreeingHandlersReparented; do
  for part in 1 2; do cases+=("$run.Part$part"); done
done
# as ctest runs the checks: headless, the sanitizers' options of the test build; each case named in the log, so
# that a part the sanitizer stops says which case stopped it
unset DISPLAY WAYLAND_DISPLAY
export KB_CHECK_FIRINGS=$last KB_CHECK_TRACE=1 ASAN_OPTIONS=detect_leaks=1:malloc_context_size=10 UBSAN_OPTIONS=print_stacktrace=1
started=$(date +%s)
printf '%s\n' "${cases[@]}" | xargs -P "$jobs" -I{} sh -c \
  'build/test/test_driver --gtest_brief=1 --gtest_filter="$1" >"$2/$1.log" 2>&1; echo $? >"$2/$1.rc"' _ {} "$logs"
status=0
for c in "${cases[@]}"; do
  rc=$(cat "$logs/$c.rc")
  counts=$(grep -E 'firing [0-9]+: classes' "$logs/$c.log" | sed 's/; slow.*//' || true)
  if [ "$rc" -eq 0 ]; then
    echo "passed $c: $counts"
  else
    status=1
    echo "FAILED $c (rc $rc, $logs/$c.log): $(grep -E '^case ' "$logs/$c.log" | tail -1)"
    grep -m1 -E 'ERROR: AddressSanitizer|runtime error|Failure' "$logs/$c.log" || true
  fi
done
echo "check-firings: firings 4 to $last, $(( $(date +%s) - started )) s"
exit "$status"
