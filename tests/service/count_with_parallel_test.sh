#!/usr/bin/env bash
# count-with-parallel against the direct counts of serial_solver: the same
# total, only the total on standard output, a failing part reported and
# counted again with --resume-failed once mended, and zero parts.
# Usage: count_with_parallel_test.sh SOURCE_DIR BIN_DIR
set -uo pipefail
source_dir=$1
export SUDOKU_BIN_DIR=$2
here=$(dirname "$0")
. "$here/check.sh"
script=$source_dir/counting/scripts/count-with-parallel.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

direct() { "$SUDOKU_BIN_DIR/serial_solver" "$1" | tail -n 1; }

for board in examples/example.txt examples/progress.txt; do
    out=$(bash "$script" "$source_dir/$board" --parts 200 --jobs 2 --dir "$work/$(basename "$board")" 2>"$work/err")
    check "$board: the total of serial_solver" "$(direct "$source_dir/$board")" "$out"
    check "$board: every part has its result" \
        "$(tail -n +2 "$work/$(basename "$board")/parts/parts.tsv" | wc -l)" \
        "$(ls "$work/$(basename "$board")/results" | wc -l)"
done
check "the folder is named on standard error" "1" \
    "$(grep -c "in $work/progress.txt" "$work/err")"

# The folder of a run is kept, and refused for a new one.
bash "$script" "$source_dir/examples/example.txt" --dir "$work/example.txt" >/dev/null 2>&1
check "a used folder is refused" 2 $?

# A part replaced by a bad board: no total, the part named, status 1; then
# mended and counted again without splitting again.
"$SUDOKU_BIN_DIR/board_splitter" --depth 3 "$source_dir/examples/example.txt" "$work/bad/parts" >/dev/null
cp "$work/bad/parts/part-07.txt" "$work/part-07.good"
echo "1 2 3" >"$work/bad/parts/part-07.txt"
out=$(bash "$script" "$source_dir/examples/example.txt" --jobs 2 --dir "$work/bad" 2>"$work/err")
status=$?
check "a failed part: status 1" 1 "$status"
check "a failed part: no total" "" "$out"
check "a failed part: it is named" "  part-07.txt (status 3)" "$(grep '^  part-' "$work/err")"
cp "$work/part-07.good" "$work/bad/parts/part-07.txt"
out=$(bash "$script" "$source_dir/examples/example.txt" --dir "$work/bad" --resume-failed 2>"$work/err")
check "mended and resumed: the total" "946 solutions found." "$out"
# The job log holds each job once, and the one job that failed twice.
check "mended and resumed: only the failed job ran again" 1 \
    "$(($(tail -n +2 "$work/bad/joblog" | wc -l) - $(tail -n +2 "$work/bad/joblog" | cut -f 1 | sort -u | wc -l)))"

# No consistent assignment: no part, and a total of 0.
out=$(bash "$script" "$source_dir/tests/data/fanout_none.txt" --dir "$work/none" 2>/dev/null)
check "zero parts: a total of 0" "0 solutions found." "$out"

bash "$script" 2>/dev/null
check "no board: usage, status 2" 2 $?
bash "$script" "$source_dir/examples/example.txt" --jobs zero --dir "$work/x" 2>/dev/null
check "a bad number: status 2" 2 $?
out=$(bash "$script" /nonexistent/board.txt --dir "$work/y" 2>&1)
check "a board that cannot be split: status 3" 3 $?
checks_end
