#!/usr/bin/env bash
# Static checks: clang-format (the checked-in .clang-format), clang-tidy (the
# checked-in .clang-tidy, every finding an error) and cppcheck, over the
# programs' code; clang-format also over the tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "=== lint: clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "=== lint: clang-tidy"
dir=build-tests/lint
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DSUDOKU_TESTS=OFF \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
git ls-files 'common/*.cpp' 'serial/*.cpp' 'parallel/*.cpp' 'counting/*/*.cpp' |
    xargs -P "$(nproc)" -n 1 clang-tidy -p "$dir" --quiet 2>&1 |
    { grep -v -E "^[0-9]+ warnings? generated\.$" || true; }
# xargs reports any failed clang-tidy run through its status (set -o pipefail).

echo "=== lint: cppcheck"
cppcheck --enable=warning,performance,portability,style --std=c++20 --language=c++ \
    --error-exitcode=1 --inline-suppr --quiet -I common -I serial -I parallel -I counting/splitter -I counting/batch -I counting/results -I counting/shared \
    common serial parallel counting
echo "=== lint: clean"
