#!/usr/bin/env bash
# count-with-slurm on a single-node Slurm cluster that this test starts and
# stops itself: the totals of serial_solver, a failing part reported, and
# zero parts without a job. Needs root (the daemons run as root); skipped
# (status 77) otherwise.
# Usage: count_with_slurm_test.sh SOURCE_DIR BIN_DIR WORK_DIR
set -uo pipefail
source_dir=$1
export SUDOKU_BIN_DIR=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the test cluster's daemons must run as root"
    exit 77
fi
for program in munged slurmctld slurmd sbatch sinfo; do
    command -v "$program" >/dev/null ||
        { echo "$program not found: bash scripts/install-deps.sh service"; exit 1; }
done
. "$here/check.sh"
. "$here/slurm-cluster.sh"
script=$source_dir/counting/scripts/count-with-slurm.sh
rm -rf "$work"
mkdir -p "$work"
trap 'cluster_stop' EXIT
cluster_start "$work/cluster" || exit 1
echo "cluster up: $SLURM_CONF"

direct() { "$SUDOKU_BIN_DIR/serial_solver" "$1" | tail -n 1; }

for board in examples/example.txt examples/progress.txt; do
    out=$(bash "$script" "$source_dir/$board" --parts 40 --tasks 5 --dir "$work/$(basename "$board")" --wait 2>"$work/err")
    status=$?
    check "$board: status 0" 0 "$status"
    check "$board: the total of serial_solver" "$(direct "$source_dir/$board")" "$out"
    check "$board: the total stored" "$out" "$(cat "$work/$(basename "$board")/total.txt")"
done
check "the job ids are printed" 1 "$(grep -cE 'job array [0-9]+ \(5 tasks' "$work/err")"

# A part replaced by a bad board: the summing job lists it and fails.
"$SUDOKU_BIN_DIR/board_splitter" --depth 3 "$source_dir/examples/example.txt" "$work/bad/parts" >/dev/null
echo "1 2 3" >"$work/bad/parts/part-11.txt"
out=$(bash "$script" "$source_dir/examples/example.txt" --tasks 3 --dir "$work/bad" --wait 2>"$work/err")
status=$?
check "a failed part: status 1" 1 "$status"
check "a failed part: no total" "" "$out"
check "a failed part: it is named" "  part-11.txt (status 3)" "$(grep '^  part-' "$work/err")"
check "a failed part: listed in failed.txt" "  part-11.txt (status 3)" \
    "$(grep '^  part-' "$work/bad/failed.txt")"
check "a failed part: no total.txt" no "$([ -e "$work/bad/total.txt" ] && echo yes || echo no)"

# No part: nothing is submitted.
before=$(squeue -h -a -o %i | wc -l)
out=$(bash "$script" "$source_dir/tests/data/fanout_none.txt" --parts 5 --dir "$work/none" --wait 2>"$work/err")
check "zero parts: a total of 0" "0 solutions found." "$out"
check "zero parts: no job array" 0 "$(grep -c 'job array' "$work/err")"
check "zero parts: no task script" no "$([ -e "$work/none/task.sh" ] && echo yes || echo no)"
check "zero parts: the queue unchanged" "$before" "$(squeue -h -a -o %i | wc -l)"

# Without --wait: the ids and the place of the total, then the total there.
bash "$script" "$source_dir/examples/example.txt" --parts 20 --tasks 2 --dir "$work/later" 2>"$work/err"
check "without --wait: status 0" 0 $?
check "without --wait: says where the total will be" 1 \
    "$(grep -c "the total will be in $work/later/total.txt" "$work/err")"
cluster_wait_for 120 test -s "$work/later/total.txt"
check "without --wait: the total arrives" "946 solutions found." "$(cat "$work/later/total.txt" 2>/dev/null)"
checks_end
