#!/usr/bin/env bash
# Builds both programs (optimised) in build/ and runs them on a board.
# Usage: run-example.sh [BOARD_FILE]   (default: examples/example.txt)
set -euo pipefail
cd "$(dirname "$0")/.."

board=${1:-examples/example.txt}
bash scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSUDOKU_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

echo "== serial_solver $board"
./build/serial_solver "$board"
echo "== parallel_solver $board"
./build/parallel_solver "$board"
