#!/usr/bin/env bash
# Checks that clang (which the fuzz build uses) accepts every unit of the libraries: a syntax-only pass over
# the same batches the build compiles, a few minutes on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/clang-check
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKB_TESTS=OFF \
  -DKB_SYNTAX_ONLY=ON -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
# only the compile steps: with -fsyntax-only there is nothing to archive or link
mapfile -t units < <(ninja -C "$dir" -t targets all | sed -n 's/^\(CMakeFiles\/kb_[^:]*\.o\): .*/\1/p')
ninja -C "$dir" -j "$(nproc)" "${units[@]}"
echo "clang-check: clang accepts all ${#units[@]} units"
