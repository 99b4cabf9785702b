#!/usr/bin/env bash
# Checks that a compiler accepts every unit it builds: a syntax-only pass over the same batches the build
# compiles. GCC builds the libraries, the module, the host and the server by default (scripts/demo.sh); the
# tests and the fuzz programs are built with clang alone (scripts/test.sh, scripts/fuzz.sh), so they are left
# out of this pass, which costs minutes on two cores. Usage: scripts/syntax-check.sh [gcc|clang]
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=${1:-gcc}
case "$compiler" in
  gcc) cc=gcc cxx=g++ ;;
  clang) cc=clang cxx=clang++ ;;
  *) echo "usage: $0 [gcc|clang]" >&2; exit 2 ;;
esac
dir=build/syntax-$compiler
CC=$cc CXX=$cxx cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKB_TESTS=OFF -DKB_SYNTAX_ONLY=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
# only the compile steps: with -fsyntax-only there is nothing to archive or link
mapfile -t units < <(ninja -C "$dir" -t targets all | sed -n 's/^\(CMakeFiles\/[^:]*\.o\): .*/\1/p')
ninja -C "$dir" -j "$(nproc)" "${units[@]}"
echo "syntax-check: $compiler accepts all ${#units[@]} units"
