#!/usr/bin/env bash
# Counts the completions of a board on a Slurm cluster: board_splitter
# splits the board into parts in DIR, one job array of T tasks counts them,
# each task one batch_solver over its share (task k takes parts k, k + T,
# k + 2T, ... of those still to count), and a summing job that runs after
# the whole array, whatever its outcome, adds up the stored results
# exactly.
#
# Usage: count-with-slurm BOARD [--parts N] [--tasks T] [--memory MIB] [--dir DIR] [--wait]
#                         [--wait-timeout S] [--verify N] [--resume [--recount-host NODE]]
#                         [--no-estimate] [--engine band|plain] [-- SBATCH OPTIONS]
#        count-with-slurm --status DIR
#
# DIR (default: a new folder under the current one; it may also hold only a
# split made beforehand in DIR/parts) must be a folder that every node sees
# under the same path, and batch_solver must be there too, at the path this
# script finds it. The cluster is the one SLURM_CONF names (or Slurm's
# default). The summing job writes DIR/total.txt, the total line, or
# DIR/failed.txt, the parts without a count, and then fails. --resume
# submits an array over the parts of DIR without a valid result only, and
# a new summing job; it refuses while any job of DIR is still queued. With
# --recount-host NODE it first drops the results that NODE wrote, so that
# its parts are counted again.
#
# Beside the split and the submission, which never wait for it,
# board_estimate estimates the count and its time on the cluster's CPUs (a
# fraction of a second; --no-estimate leaves it out), said on standard
# error when it is ready, for information only; a board that it has
# counted exactly by the time the jobs are planned gets that total, and no
# job is submitted.
#
# Without --wait it prints the job ids and where the total will be, and
# exits 0 once both are submitted. With --wait it blocks until the summing
# job has ended, showing the parts counted every few seconds on standard
# error, prints the total line on standard output and exits 0, or names the
# failed parts on standard error and exits 1. Other statuses: 2 bad command
# line, or a folder that cannot be used; 3 the board could not be split; 4 a
# program is missing; 5 a submission was refused; 6 the folder holds the
# split of another board; 7 jobs of DIR are still queued, or squeue cannot
# say; 8 with --wait, squeue did not answer for S seconds (--wait-timeout,
# 300 by default: the controller is gone), the jobs' fate unknown here.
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
declare -F count_parse >/dev/null || { echo "$count_program: count-common.sh not found" >&2; exit 4; }
COUNT_EXIT_REFUSED=5

# One submission at a time (the lock, released when this script ends), and
# no new jobs while jobs of an earlier run are queued.
hold_folder() {
    count_lock
    "$count_results" --as "$count_program" queued "$dir" 9>&- || exit
}
# Submits with sbatch; prints the job id. sbatch's own words go to standard
# error; no id is a refusal too (sbatch --test-only, for one).
submit() {  # submit WHAT SBATCH ARGUMENTS...
    local what=$1 id status=0
    shift
    count_files fresh "$dir/logs/sbatch.err"
    id=$(sbatch --parsable "$@" 2>"$dir/logs/sbatch.err") || status=$?
    id=${id%%;*}
    if [ "$status" -ne 0 ] || ! [[ $id =~ ^[0-9]+$ ]]; then
        count_show "$dir/logs/sbatch.err"
        count_die "$COUNT_EXIT_REFUSED" "sbatch refused the $what ($(count_describe_status "$status")," \
            "job id '${id}')"
    fi
    count_files appendable "$dir/jobs"
    printf '%s\n' "$id" >>"$dir/jobs"
    count_files made "$dir/jobs"
    printf '%s\n' "$id"
}

# The --output path of a log FILE in DIR/logs, in which sbatch replaces
# PATTERN (such as %a): every % of DIR doubled, so that sbatch keeps it. A
# \ anywhere turns every replacement off, so with one in DIR, slurmstepd's
# own lines (a cancelled job's, say) go nowhere and the job's lines reach
# the log by the job's own redirection only.
slurm_output() {  # slurm_output FILE
    case $dir in
        *\\*) printf '/dev/null' ;;
        *) printf '%s/logs/%s' "${dir//%/%%}" "$1" ;;
    esac
}
# --status DIR: the run is on while squeue shows jobs of it.
show_status() {
    count_open_status
    count_print_status --queued
}

check_tools() {
    local program
    for program in sbatch squeue flock; do
        command -v "$program" >/dev/null 2>&1 ||
            count_die "$COUNT_EXIT_MISSING" "$program not found (Debian package: slurm-client, util-linux)"
    done
}

# The cluster as sinfo tells it: $cpus, its CPUs (50 when it cannot say),
# and $nodes, its nodes.
find_nodes() {
    cpus=$(sinfo -h -o '%C' 2>/dev/null | awk -F / '{ n += $4 } END { print n + 0 }')
    [ "${cpus:-0}" -gt 0 ] || cpus=50
    nodes=$(sinfo -h -N -o '%N' 2>/dev/null | sort -u | grep -c .)
    [ "${nodes:-0}" -gt 0 ] || nodes=1
}

# The folder, held by this run; its split made and the run's input planned
# by count_prepare: the parts and the tasks unless given (with the band
# engine as it chooses them over the nodes: one part and one task when the
# estimate is under 30 s, else 4 parts a node, a task a group, each with
# its node to itself; with the plain search, two tasks a CPU; see
# counting/results/prepare.h), a group a task (task k takes the lines k,
# k + T, ...: an even share of the tree each).
prepare_run() {
    count_open_folder "$resume" "$count_program"
    hold_folder
    rm -f "$dir/total.txt" "$dir/failed.txt"
    run=$(date +%s)-$$
    mkdir -p "$dir/runs" || count_die "$COUNT_EXIT_USAGE" "cannot write in $dir"
    pending=$dir/runs/$run.lines
    count_prepare --launcher slurm --cores "$cpus" --hosts "$nodes" --remote ${tasks:+--tasks "$tasks"} \
        --out "$pending"
    tasks=$groups
}

# The summing job: one call of count_results (finish-run: the split checked
# against the id that the run planned over, some parts counted again here
# with --verify, the sum; DIR/total.txt or DIR/failed.txt), as an argument
# list, into $sum_command. sbatch runs it through DIR/exec.sh (made by
# count_prepare), which only execs its arguments: nothing of the folder or
# of the command line is read by a shell.
write_sum_command() {
    sum_command=("$count_results" --as "$count_program" finish-run "$dir" --id "$count_id"
                 --recount "$count_batch")
    [ "$verify" -eq 0 ] ||
        sum_command+=(--verify "$verify" --plain-at-most "$COUNT_PLAIN_RECOUNT_AT_MOST")
}

# With nothing left to count, the sum here and no job at all.
sum_if_nothing_left() {
    [ "$todo" -eq 0 ] || return 0
    rm -f "$pending"
    if env -u SLURM_JOB_ID "${sum_command[@]}" 2>/dev/null; then
        count_say "nothing to count, so no jobs; the total is in $dir/total.txt"
        [ "$wait" -eq 0 ] || cat "$dir/total.txt"
        exit 0
    fi
    count_show "$dir/failed.txt"
    exit "$COUNT_EXIT_NO_TOTAL"
}

# The tasks' command, into $task_command: count_results task
# (counting/results/jobs.cpp), task k counting group k of the run's input
# (a T-th of it), run through DIR/exec.sh as the summing job is; with the
# band engine a task counts on every CPU of its node, which it has to
# itself (count_engine_arguments).
write_task_command() {
    count_engine_arguments
    task_command=("$count_results" --as "$count_program" task "$dir" --run "$run"
                  --recount "$count_batch" --id "$count_id" -- "${engine_arguments[@]}")
}

# The job array, then the summing job after it.
submit_jobs() {
    # With the band engine a task has its node to itself (a task uses all
    # of its CPUs), so a node counts one task at a time.
    local exclusive=()
    [ "${engine_name:-band}" != band ] || exclusive=(--exclusive)
    array_id=$(submit "job array" --job-name=sudoku-count --array="0-$((tasks - 1))" "${exclusive[@]}" \
        --open-mode=append --output="$(slurm_output 'task-%a.out')" "${extra[@]}" \
        "$dir/exec.sh" "${task_command[@]}") || exit
    echo "$count_program: job array $array_id ($tasks $(count_plural "$tasks" task tasks) over" \
        "$todo $(count_plural "$todo" part parts))" >&2
    sum_options=(--job-name=sudoku-sum --dependency="afterany:$array_id" --open-mode=append
                 --output="$(slurm_output sum.out)" "${extra[@]}")
    sum_id=$(submit "summing job" "${sum_options[@]}" "$dir/exec.sh" "${sum_command[@]}") || exit
    if [ "$wait" -eq 0 ]; then
        echo "$count_program: summing job $sum_id; the total will be in $dir/total.txt" \
            "(or the failed parts in $dir/failed.txt)" >&2
        exit 0
    fi
}

# Waits for the summing job (count_results wait: the status line meanwhile,
# up to --wait-timeout seconds of a squeue that does not answer), then
# prints the total, or says why there is none.
wait_for_sum() {
    "$count_results" --as "$count_program" wait "$dir" --job "$sum_id" --timeout "$wait_timeout" 9>&-
    exit
}

main() {
    set -C
    count_safe_umask
    count_find_programs "${BASH_SOURCE[0]}"
    count_parse "$@"
    [ "$status_given" -eq 0 ] || { show_status; exit 0; }
    check_tools
    find_nodes
    prepare_run
    write_sum_command
    sum_if_nothing_left
    write_task_command
    submit_jobs
    [ "$wait" -eq 1 ] || exit 0
    wait_for_sum
}

# Sourced (by a test of its functions), it runs nothing.
[ "${BASH_SOURCE[0]}" != "$0" ] || main "$@"
