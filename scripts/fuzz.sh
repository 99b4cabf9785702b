#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz and runs each for SECONDS (default 10), one after the other, starting from its corpus folder.
# New inputs go to build/fuzz/corpus/<target>/ (the committed seeds stay as they are); a crash leaves its input
# in build/fuzz/artifacts/. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=1
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKB_FUZZ=ON -DKB_TESTS=OFF -DKB_SANITIZE=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # every target that fuzz/CMakeLists.txt names
  while read -r name; do targets+=("$name"); done < <(sed -n 's/^kb_fuzz(\([a-z_0-9]*\) .*/\1/p' fuzz/CMakeLists.txt)
fi
cmake --build build/fuzz -j "${KB_FUZZ_JOBS:-3}" --target "${targets[@]/#/fuzz_}"
mkdir -p build/fuzz/artifacts
status=0
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t"
  echo "== $t (${seconds}s)"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "build/fuzz/fuzz/fuzz_$t" "${dict[@]}" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="build/fuzz/artifacts/$t-" -print_final_stats=1 \
      "build/fuzz/corpus/$t" "fuzz/corpus/$t" || status=1
done
exit $status
