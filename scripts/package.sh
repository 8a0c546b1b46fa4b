#!/usr/bin/env bash
# Builds the Debian package with CPack in build-tests/package, checks it with
# lintian (any error or warning fails), and, when run as root in CI, installs
# it, runs both programs from it and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-tests/package
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DSUDOKU_TESTS=OFF -DSUDOKU_WERROR=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" >/dev/null
rm -f "$dir"/*.deb
(cd "$dir" && cpack >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
deb=$(ls "$dir"/*.deb)
echo "=== package: $deb"
dpkg-deb -c "$deb" | awk '{print "    " $6}'
lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1 | grep -v "root privileges" || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || { echo "lintian: errors or warnings" >&2; exit 1; }
echo "=== package: lintian reports no errors or warnings"

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
    dpkg -i "$deb" >/dev/null
    want="946 solutions found."
    expect_total() {  # expect_total WHAT TOTAL
        [ "$2" = "$want" ] || { echo "package: $1 gave '$2', not '$want'" >&2; exit 1; }
        echo "    $1: $2"
    }
    expect_total serial_solver "$(/usr/bin/serial_solver examples/example.txt | tail -1)"
    expect_total parallel_solver "$(/usr/bin/parallel_solver examples/example.txt | tail -1)"
    expect_total batch_solver "$(/usr/bin/batch_solver examples/example.txt | cut -f 2 |
        sed 's/$/ solutions found./')"
    split_dir=$(mktemp -d)
    trap 'rm -rf "$split_dir"' EXIT
    expect_total count-with-parallel "$(env -u SUDOKU_BIN_DIR /usr/bin/count-with-parallel \
        examples/example.txt --parts 20 --dir "$split_dir/count" 2>/dev/null)"
    man -w serial_solver parallel_solver board_splitter batch_solver count-with-parallel \
        count-with-slurm >/dev/null
    dpkg -r sudoku-solvers >/dev/null
    echo "=== package: installed, ran (the totals checked) and removed"
fi
