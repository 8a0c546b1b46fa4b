#!/usr/bin/env bash
# Builds and runs the whole test suite: first the static checks (format,
# clang-tidy, cppcheck), then builds the Debian package and
# checks it with lintian, fuzzes the board loader for 60 seconds, then runs the tests built with g++ and with clang++ (warnings as
# errors, optimised as shipped), under AddressSanitizer with
# UndefinedBehaviorSanitizer, and under ThreadSanitizer.
# Usage: test.sh [VARIANT...]   (default: lint package fuzz gcc clang asan tsan)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(lint package fuzz gcc clang asan tsan)
jobs=$(nproc)

for variant in "${variants[@]}"; do
    if [ "$variant" = fuzz ]; then
        bash scripts/fuzz.sh "${SUDOKU_FUZZ_SECONDS:-60}"
        continue
    fi
    if [ "$variant" = lint ]; then
        bash scripts/lint.sh
        continue
    fi
    if [ "$variant" = package ]; then
        bash scripts/package.sh
        continue
    fi
    flags=(-DSUDOKU_WERROR=ON)
    case "$variant" in
        gcc)   flags+=(-DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release) ;;
        clang) flags+=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release) ;;
        asan)  flags+=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
                       -DSUDOKU_SANITIZE=address,undefined) ;;
        tsan)  flags+=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
                       -DSUDOKU_SANITIZE=thread) ;;
        *) echo "unknown variant: $variant" >&2; exit 2 ;;
    esac
    dir=build-tests/$variant
    echo "=== $variant: configure and build in $dir"
    cmake -S . -B "$dir" "${flags[@]}" >/dev/null
    cmake --build "$dir" -j "$jobs" >/dev/null
    echo "=== $variant: test"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error
done
