#!/usr/bin/env bash
# Counts the completions of a board on every core of this machine, or of
# several machines, with GNU parallel: board_splitter splits the board into
# parts (at least ten per job slot, unless --parts says otherwise),
# serial_solver counts each part, and the stored results are added up
# exactly.
#
# Usage: count-with-parallel BOARD [--parts N] [--jobs J] [--per-job K] [--dir DIR]
#                            [--resume-failed] [-- MORE GNU PARALLEL OPTIONS]
#
# DIR may also hold a split made beforehand, in DIR/parts (board_splitter
# BOARD DIR/parts): it is then counted as it is.
#
# Standard output carries only the total line, "N solutions found."; the
# folder, progress and failures go to standard error. Exit status: 0 total
# printed; 1 some parts have no count (named on standard error: rerun with
# --resume-failed once mended) or the run was interrupted; 2 bad command
# line; 3 the board could not be split; 4 a program is missing.
set -uo pipefail

count_program=count-with-parallel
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
    echo "Usage: $count_program BOARD [--parts N] [--jobs J] [--per-job K] [--dir DIR]" \
        "[--resume-failed] [-- MORE GNU PARALLEL OPTIONS]" >&2
    exit 2
}

board= parts= jobs= per_job= dir= resume=0
extra=()
while [ $# -gt 0 ]; do
    case $1 in
        --parts) [ $# -ge 2 ] || usage; count_positive "$1" "$2"; parts=$2; shift 2 ;;
        --jobs) [ $# -ge 2 ] || usage; count_positive "$1" "$2"; jobs=$2; shift 2 ;;
        --per-job) [ $# -ge 2 ] || usage; count_positive "$1" "$2"; per_job=$2; shift 2 ;;
        --dir) [ $# -ge 2 ] || usage; dir=$2; shift 2 ;;
        --resume-failed) resume=1; shift ;;
        -h | --help) usage ;;
        --) shift; extra=("$@"); break ;;
        -*) echo "$count_program: unknown option $1" >&2; usage ;;
        *) [ -z "$board" ] || usage; board=$1; shift ;;
    esac
done
[ -n "$board" ] || usage
command -v parallel >/dev/null 2>&1 ||
    count_die 4 "GNU parallel not found (Debian package: parallel)"
count_find_programs "${BASH_SOURCE[0]}"
jobs=${jobs:-$(nproc)}
# Ten parts a job slot balance the slots; more parts only add start-ups.
parts=${parts:-$((jobs * 10))}

if [ "$resume" -eq 1 ]; then
    [ -n "$dir" ] && [ -f "$dir/parts/parts.tsv" ] && [ -f "$dir/joblog" ] ||
        count_die 2 "--resume-failed needs --dir DIR of an earlier run"
    dir=$(cd "$dir" && pwd)
    # The jobs must be cut as before for the job log to name them.
    per_job=$(cat "$dir/per-job")
else
    count_prepare "$board" "$parts" "to rerun failed parts there: --resume-failed"
fi

mapfile -t names < <(count_part_names "$dir")
total_parts=${#names[@]}
if [ -z "$per_job" ]; then
    # GNU parallel starts some hundred jobs a second: a few parts a job
    # keep its start-up cost small, eight jobs a slot keep the slots busy
    # to the end.
    per_job=$(((total_parts + jobs * 8 - 1) / (jobs * 8)))
    [ "$per_job" -ge 1 ] || per_job=1
fi
echo "$per_job" >"$dir/per-job"

# One job: counts its parts, each given as its name and its 81 values, so
# that no file has to reach another machine. It prints a line per part,
# NAME, a tab, and the count or FAILED with the solver's status, and fails
# when any part failed. It goes to GNU parallel as the text of a bash -c
# (quoted with -q), which costs less per job than an exported function and
# runs as it is on another machine, where serial_solver is the one on the
# PATH (SUDOKU_SERIAL_SOLVER names this machine's).
# shellcheck disable=SC2016
job='t=$(mktemp) || exit 1
failed=0
for part; do
    printf "%s\n" "${part#* }" >"$t"
    status=0
    "${SUDOKU_SERIAL_SOLVER:-serial_solver}" "$t" >"$t.out" 2>/dev/null || status=$?
    # The last line of the output, without a subshell: one process a part.
    last=
    while IFS= read -r line; do last=$line; done <"$t.out"
    if [ "$status" -eq 0 ] && [[ $last =~ ^([0-9]+)\ solutions\ found\.$ ]]; then
        printf "%s\t%s\n" "${part%% *}" "${BASH_REMATCH[1]}"
    else
        printf "%s\tFAILED status %s\n" "${part%% *}" "$status"
        failed=1
    fi
done
rm -f "$t" "$t.out"
exit "$failed"'
export SUDOKU_SERIAL_SOLVER=$count_solver

if [ "$total_parts" -gt 0 ]; then
    # The jobs' input: a line per part, its name and its values.
    (cd "$dir/parts" && awk -F '\t' 'NR > 1 {
        line = $1
        while ((getline values < $1) > 0) line = line " " values
        close($1)
        print line
    }' parts.tsv) >"$dir/input" || count_die 1 "cannot read the parts in $dir/parts"
    options=(-q --joblog "$dir/joblog" --results "$dir/jobs/{#}" -n "$per_job" -j "$jobs"
             --halt never)
    [ "$resume" -eq 0 ] || options+=(--resume-failed)
    [ -t 2 ] && options+=(--bar)
    # Failed jobs show in the results; GNU parallel's status adds nothing.
    parallel "${options[@]}" "${extra[@]}" -a "$dir/input" bash -c "$job" count-job {} \
        </dev/null >/dev/null
    # Each job's stored output holds a line per part: one result file each.
    mkdir -p "$dir/results"
    find "$dir/jobs" -maxdepth 1 -regex '.*/[0-9]+' -print0 |
        xargs -0 -r awk -F '\t' -v results="$dir/results" '$1 ~ /^part-[0-9]+\.txt$/ {
            file = results "/" $1 ".result"
            print $2 > file
            close(file)
        }'
fi
if ! count_sum "$dir"; then
    echo "$count_program: mend them and rerun: $count_program BOARD --dir $dir --resume-failed" >&2
    exit 1
fi
