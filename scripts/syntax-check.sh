#!/usr/bin/env bash
# Checks that a compiler accepts every unit of the tree (libraries, programs, module and tests): a syntax-only
# pass over the same batches the build compiles, a few minutes on two cores. The tests are built with clang
# (it compiles the sanitized build in less than half GCC's time); GCC, which builds the module and the host by
# default, checks the same units this way. Usage: scripts/syntax-check.sh [gcc|clang]
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=${1:-gcc}
case "$compiler" in
  gcc) cc=gcc cxx=g++ ;;
  clang) cc=clang cxx=clang++ ;;
  *) echo "usage: $0 [gcc|clang]" >&2; exit 2 ;;
esac
dir=build/syntax-$compiler
CC=$cc CXX=$cxx cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKB_TESTS=ON -DKB_SYNTAX_ONLY=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
# only the compile steps: with -fsyntax-only there is nothing to archive or link
mapfile -t units < <(ninja -C "$dir" -t targets all | sed -n 's/^\(CMakeFiles\/[^:]*\.o\): .*/\1/p')
ninja -C "$dir" -j "$(nproc)" "${units[@]}"
echo "syntax-check: $compiler accepts all ${#units[@]} units"
