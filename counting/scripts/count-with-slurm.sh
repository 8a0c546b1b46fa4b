#!/usr/bin/env bash
# Counts the completions of a board on a Slurm cluster: board_splitter
# splits the board into parts in DIR, one job array of T tasks counts them
# with serial_solver (task k takes parts k, k + T, k + 2T, ...), and a
# summing job that runs after the whole array, whatever its outcome, adds up
# the stored results exactly.
#
# Usage: count-with-slurm BOARD [--parts N] [--tasks T] [--dir DIR] [--wait]
#                         [-- SBATCH OPTIONS]
#
# DIR (default: a new folder under the current one; it may also hold a split
# made beforehand in DIR/parts, counted as it is) must be a folder that
# every node sees under the same path, and serial_solver must be there too,
# at the path this script finds it. The cluster is the one SLURM_CONF names
# (or Slurm's default). The summing job writes DIR/total.txt, the total
# line, or DIR/failed.txt, the parts without a count, and then fails.
#
# Without --wait it prints the job ids and where the total will be, and
# exits 0 once both are submitted. With --wait it blocks until the summing
# job has ended, prints the total line on standard output and exits 0, or
# names the failed parts on standard error and exits 1. Other statuses: 2
# bad command line; 3 the board could not be split; 4 a program is missing;
# 5 a submission was refused.
set -uo pipefail

count_program=count-with-slurm
here=$(dirname "${BASH_SOURCE[0]}")
for common in "$here/count-common.sh" "$here/../share/sudoku-solvers/count-common.sh"; do
    if [ -f "$common" ]; then
        # shellcheck source=count-common.sh
        . "$common"
        break
    fi
done
declare -F count_sum >/dev/null || { echo "$count_program: count-common.sh not found" >&2; exit 4; }

usage() {
    echo "Usage: $count_program BOARD [--parts N] [--tasks T] [--dir DIR] [--wait]" \
        "[-- SBATCH OPTIONS]" >&2
    exit 2
}

board= parts=1000 tasks=1001 dir= wait=0
extra=()
while [ $# -gt 0 ]; do
    case $1 in
        --parts) [ $# -ge 2 ] || usage; count_positive "$1" "$2"; parts=$2; shift 2 ;;
        --tasks) [ $# -ge 2 ] || usage; count_positive "$1" "$2"; tasks=$2; shift 2 ;;
        --dir) [ $# -ge 2 ] || usage; dir=$2; shift 2 ;;
        --wait) wait=1; shift ;;
        -h | --help) usage ;;
        --) shift; extra=("$@"); break ;;
        -*) echo "$count_program: unknown option $1" >&2; usage ;;
        *) [ -z "$board" ] || usage; board=$1; shift ;;
    esac
done
[ -n "$board" ] || usage
command -v sbatch >/dev/null 2>&1 || count_die 4 "sbatch not found (Debian package: slurm-client)"
count_find_programs "${BASH_SOURCE[0]}"

count_prepare "$board" "$parts"
mkdir -p "$dir/logs" "$dir/results" || count_die 2 "cannot make $dir/logs"
mapfile -t names < <(count_part_names "$dir")
total_parts=${#names[@]}

if [ "$total_parts" -eq 0 ]; then
    # Nothing to count: no job at all.
    printf '0 solutions found.\n' >"$dir/total.txt"
    echo "$count_program: no parts, so no jobs; the total is in $dir/total.txt" >&2
    [ "$wait" -eq 0 ] || cat "$dir/total.txt"
    exit 0
fi
[ "$tasks" -le "$total_parts" ] || tasks=$total_parts

# The task and summing scripts live in DIR, which every node sees; they
# carry the functions they need and the paths, quoted for the shell.
{
    echo '#!/usr/bin/env bash'
    echo "# Task SLURM_ARRAY_TASK_ID of $tasks: every ${tasks}th part from that one on."
    declare -f count_parts_into
    printf 'dir=%q solver=%q tasks=%q\n' "$dir" "$count_solver" "$tasks"
    cat <<'EOF'
mapfile -t names < <(tail -n +2 "$dir/parts/parts.tsv" | cut -f 1)
mine=()
for ((i = SLURM_ARRAY_TASK_ID; i < ${#names[@]}; i += tasks)); do
    mine+=("${names[i]}")
done
count_parts_into "$solver" "$dir" "${mine[@]}"
EOF
} >"$dir/task.sh"
{
    echo '#!/usr/bin/env bash'
    printf 'count_program=%q\n' "$count_program"
    declare -f count_die count_part_names count_sum
    printf 'dir=%q\n' "$dir"
    cat <<'EOF'
rm -f "$dir/total.txt" "$dir/failed.txt"
if count_sum "$dir" >"$dir/total.tmp" 2>"$dir/failed.txt"; then
    mv "$dir/total.tmp" "$dir/total.txt"
    rm -f "$dir/failed.txt"
else
    rm -f "$dir/total.tmp"
    cat "$dir/failed.txt" >&2
    exit 1
fi
EOF
} >"$dir/sum.sh"

array_id=$(sbatch --parsable --job-name=sudoku-count --array="0-$((tasks - 1))" \
    --output="$dir/logs/task-%a.out" "${extra[@]}" "$dir/task.sh") ||
    count_die 5 "sbatch refused the job array"
array_id=${array_id%%;*}
sum_options=(--parsable --job-name=sudoku-sum --dependency="afterany:$array_id"
             --output="$dir/logs/sum.out" "${extra[@]}")
echo "$count_program: job array $array_id ($tasks tasks over $total_parts parts)" >&2
if [ "$wait" -eq 0 ]; then
    sum_id=$(sbatch "${sum_options[@]}" "$dir/sum.sh") || count_die 5 "sbatch refused the summing job"
    echo "$count_program: summing job ${sum_id%%;*}; the total will be in $dir/total.txt" \
        "(or the failed parts in $dir/failed.txt)" >&2
    exit 0
fi
status=0
sbatch --wait "${sum_options[@]}" "$dir/sum.sh" \
    > >(sed "s/^\([0-9]*\).*/$count_program: summing job \1; waiting for it/" >&2) || status=$?
if [ -f "$dir/total.txt" ]; then
    cat "$dir/total.txt"
    exit 0
fi
if [ -f "$dir/failed.txt" ]; then
    cat "$dir/failed.txt" >&2
else
    echo "$count_program: the summing job ended with status $status and wrote no total" >&2
fi
exit 1
