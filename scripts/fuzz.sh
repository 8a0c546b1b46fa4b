#!/usr/bin/env bash
# Builds the libFuzzer target over the board loader (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) and fuzzes it for a bounded time, starting
# from the seed corpus in tests/fuzz/corpus. Any finding fails the run and
# is left in build-tests/fuzz/findings.
# Usage: fuzz.sh [SECONDS]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
dir=build-tests/fuzz
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSUDOKU_SANITIZE=address,undefined -DSUDOKU_FUZZ=ON -DSUDOKU_TESTS=OFF \
    -DSUDOKU_WERROR=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target board_load_fuzzer >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$dir/findings"
mkdir -p "$dir/findings"
echo "=== fuzz: board loader for ${seconds}s"
"$dir/board_load_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$dir/findings/" -print_final_stats=1 \
    "$work" tests/fuzz/corpus 2>&1 | grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::new_units_added|==|SUMMARY|fuzz check)" || true
# libFuzzer exits non-zero on a finding; the artifact tells it apart from a
# clean run whatever grep printed.
if compgen -G "$dir/findings/*" >/dev/null; then
    echo "fuzz: findings in $dir/findings:" >&2
    ls "$dir/findings" >&2
    exit 1
fi
echo "=== fuzz: no findings"
