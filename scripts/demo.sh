#!/usr/bin/env bash
# Installs dependencies, builds the module, the host and the application server (Release) and runs the
# host's demo: a sample payment order exported to CSV files and a sample statement file imported to a
# statement document.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKB_TESTS=OFF
cmake --build build/release -j "$(nproc)" --target hbdhost kbserver
build/release/hbdhost demo
