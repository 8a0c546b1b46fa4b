#!/usr/bin/env bash
# Counts the completions of a board on every core of this machine, or of
# several machines, with GNU parallel: board_splitter splits the board into
# parts, a few jobs of batch_solver count them (job j of J takes parts j,
# j + 2J, j + 4J, ..., given on its standard input, then takes more from a
# queue that the jobs of this machine share), each result is stored as soon
# as it is known, and the stored results are added up exactly.
#
# Usage: count-with-parallel BOARD [--parts N] [--jobs J] [--per-job K] [--memory MIB] [--dir DIR]
#                            [--verify N] [--resume [--recount-host HOST]] [--no-estimate]
#                            [--engine band|plain] [-- MORE GNU PARALLEL OPTIONS]
#        count-with-parallel --status DIR
#
# DIR may also hold only a split made beforehand, in DIR/parts
# (board_splitter BOARD DIR/parts): it is then counted as it is. --resume
# (or its old name --resume-failed) counts the parts of DIR that have no
# valid result, whatever happened to the run before; with --recount-host
# HOST it first drops the results that HOST wrote (a machine found to
# count wrong), so that its parts are counted again.
#
# Before the jobs start, it says on standard error what board_estimate
# estimates of the count and of its time on the run's slots (a fraction of
# a second; --no-estimate leaves it out); a board that the estimate's
# search counts within that needs no job.
#
# With the band engine (the default), each job group ends with a check
# part: a sub-board of the board that the jobs count like a part and that
# is counted again here with the plain search before the total, which a
# count that differs refuses. --verify N also counts N parts again here.
#
# Standard output carries only the total line, "N solutions found."; the
# folder, progress and failures go to standard error. Exit status: 0 total
# printed; 1 some parts have no count (named on standard error), or the run
# was interrupted; 2 bad command line, or a folder that cannot be used; 3
# the board could not be split; 4 a program is missing; 6 the folder holds
# the split of another board; 7 another run holds the folder.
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
declare -F count_parse >/dev/null || { echo "$count_program: count-common.sh not found" >&2; exit 4; }

# Over ssh: a silent link ends its jobs after 15 s x 3, a connection that
# does not open after 20 s, the connections start 0.1 s apart, and a job
# that fails is tried up to 3 times in all.
SSH_ALIVE_SECONDS=15 SSH_ALIVE_COUNT=3 SSH_CONNECT_SECONDS=20 SSH_DELAY=0.1 SSH_TRIES=3

# The hosts of the run, as GNU parallel reaches them: one probe a host
# (count_results hosts: GNU parallel --nonall), which says its cores. Sets
# $hosts and $host_cores (their sum); on this machine alone, 1 and its
# cores. A host that cannot be reached fails the run before anything is
# written.
find_hosts() {
    local line
    hosts=1 host_cores=$(nproc)
    [ "$remote" -eq 1 ] || return 0
    ssh_options
    line=$("$count_results" hosts "$count_program" "${ssh_options[@]}" "${extra[@]}" 9>&-) ||
        exit "$COUNT_EXIT_USAGE"
    read -r hosts host_cores <<<"$line"
}

# The options that GNU parallel gets for ssh, into $ssh_options (none on
# this machine, nor those that the user chose).
ssh_options() {
    ssh_options=()
    [ "$remote" -eq 1 ] || return 0
    # A machine that goes away must end its jobs, not leave them
    # waiting: ssh gives up on a silent link after SSH_ALIVE_SECONDS x
    # SSH_ALIVE_COUNT and on a connection that does not open after
    # SSH_CONNECT_SECONDS (unless --ssh names the user's own command).
    # The connections start SSH_DELAY apart, so that sshd's MaxStartups
    # (10 unauthenticated connections by default) seldom refuses one.
    [ "$own_ssh" -eq 1 ] || ssh_options+=(--ssh "${PARALLEL_SSH:-ssh} -o ServerAliveInterval=$SSH_ALIVE_SECONDS -o ServerAliveCountMax=$SSH_ALIVE_COUNT -o ConnectTimeout=$SSH_CONNECT_SECONDS")
    [ "$own_delay" -eq 1 ] || ssh_options+=(--sshdelay "$SSH_DELAY")
    # A connection can still be refused, or a machine lost: the job is
    # tried again, on a machine where it has not failed if there is
    # one, up to SSH_TRIES times in all. A retry counts its whole group
    # again; the results that its first try stored agree with it.
    [ "$own_retries" -eq 1 ] || ssh_options+=(--retries "$SSH_TRIES")
}

# --status DIR: the run is on while its lock is held.
show_status() {
    count_open_status
    # (No option: count_results tells by the lock whether the run is on.)
    # shellcheck disable=SC2119
    count_print_status
}

check_tools() {
    command -v parallel >/dev/null 2>&1 ||
        count_die "$COUNT_EXIT_MISSING" "GNU parallel not found (Debian package: parallel)"
    command -v flock >/dev/null 2>&1 || count_die "$COUNT_EXIT_MISSING" "flock not found (Debian package: util-linux)"
}

# The folder, held by this run's lock; its split made and the jobs' input
# planned by count_prepare, with the jobs at once on each host (GNU
# parallel's -j, into $jobs_option): the band engine's job counts on every
# core of its host, one a host; the plain search's, a job a core here, or
# GNU parallel's own on other machines; or --jobs J. Its groups: for this
# machine's slots with a queue that its jobs share; for other machines'
# without one; or --per-job K each (counting/results/prepare.h). The one
# job of a quick board runs on this machine.
prepare_run() {
    local how=(--launcher parallel --cores "$host_cores" --hosts "$hosts")
    count_open_folder "$resume" "$count_program"
    count_lock
    grouped=$dir/logs/jobs.input queue=$dir/logs/jobs.queue
    [ -z "$jobs" ] || how+=(--jobs "$jobs")
    [ -z "$per_job" ] || how+=(--per-job "$per_job")
    [ "$remote" -eq 0 ] || how+=(--remote)
    count_prepare "${how[@]}" --out "$grouped" --queue "$queue" --sizes "$dir/logs/jobs.sizes"
    # (The queue is there when the jobs share it: they run on this machine.)
    count_regular "$queue" || queue=
    # (The one job runs here: GNU parallel's words without other machines.)
    [ "$one_here" -eq 0 ] || { extra=("${extra_here[@]}"); remote=0; }
    jobs_option=()
    [ "$jobs" = - ] || jobs_option=(-j "$jobs")
}

# The jobs, through GNU parallel; sets $interrupted.
# The command of one job, into $job: batch_solver over its group, then (on
# this machine) over groups from the queue until it is empty, each result
# line tagged with the split's id. On another machine batch_solver is the
# one on its PATH (SUDOKU_BATCH_SOLVER names this machine's). Each result
# line names the split, the check of the part as the job read it and the
# machine that counted it (its own name for itself, taken where the job
# runs).
job_command() {
    export SUDOKU_BATCH_SOLVER=$count_batch
    job="\"\${SUDOKU_BATCH_SOLVER:-batch_solver}\" --tag $count_id --with-check --host \"\$(hostname)\""
    # (Words of count_engine_arguments: an engine's name and numbers.)
    count_engine_arguments
    [ "${#engine_arguments[@]}" -eq 0 ] || job+=" ${engine_arguments[*]}"
    [ -z "$queue" ] || job+=" --queue $(printf '%q' "$queue")"
}

# GNU parallel's options for the jobs, into $options.
parallel_options() {
    local output input
    # --pipe-part hands each job one group (a block of one byte ends at the
    # next blank line) read straight from the file, not copied through GNU
    # parallel's master. On this machine each job writes its result lines
    # itself into the results file (--ungroup: the file is its standard
    # output, opened for appending, and batch_solver writes a line with one
    # write), so GNU parallel's master does no work a line; a master busy
    # with --line-buffer takes a core's worth from the jobs. Lines that come
    # over ssh may arrive in pieces, so jobs on other machines pass through
    # the master, whole line by whole line (--line-buffer).
    output=-u
    [ "$remote" -eq 0 ] || output=--line-buffer
    # A job that is tried again must be given its group again: GNU parallel
    # keeps the record of --pipe for that, but hands a retried job of
    # --pipe-part no input at all. So jobs that may be retried (all remote
    # runs, and local ones given --retries) read their groups through the
    # master, as a remote job's groups pass it anyway on their way to ssh:
    # -N 1, a group a job (a --block of 1 would grow with the first large
    # group, with a warning, and then hand a job more than one).
    input=(--pipe-part -a "$grouped" --block 1)
    [ "$remote" -eq 0 ] && [ "$own_retries" -eq 0 ] || input=(--pipe -N 1)
    options=("${input[@]}" --recend '\n\n'
             "${jobs_option[@]}" "$output" --joblog "$dir/logs/joblog" --halt never)
    ssh_options
    options+=("${ssh_options[@]}")
    [ -t 2 ] && options+=(--bar)
}

# The jobs that ended badly, as count_results reads them from the job log,
# and GNU parallel's own end.
report_jobs() {  # report_jobs PARALLEL_STATUS
    "$count_results" --as "$count_program" jobs "$dir"
    if [ "$1" -gt 128 ] && [ "$interrupted" -eq 0 ]; then
        count_say "GNU parallel ended: $(count_describe_status "$1")"
    fi
}

# The jobs, through GNU parallel, every result line reaching this run's
# results file as soon as it is printed; sets $interrupted.
run_jobs() {
    local job options results parallel_status
    interrupted=0
    [ "$todo" -gt 0 ] || return 0
    job_command
    parallel_options
    printf -v results '%s/%(%s)T-%s%s' "$count_results_dir" -1 "$$" "$count_results_suffix"
    count_files fresh "$dir/logs/joblog" "$results"
    # (The jobs' input, as count_results made it; the results file, made
    # here with O_EXCL, is checked again once the jobs have ended.)
    count_files made "$grouped" ${queue:+"$queue"}
    parallel "${options[@]}" "${extra[@]}" "$job" <"$grouped" >"$results" &
    parallel_pid=$!
    # A signal stops GNU parallel (which stops its jobs); the results so
    # far are kept.
    trap 'interrupted=1; kill -TERM "$parallel_pid" 2>/dev/null' INT TERM HUP
    while :; do
        wait "$parallel_pid"
        parallel_status=$?
        kill -0 "$parallel_pid" 2>/dev/null || break
    done
    trap - INT TERM HUP
    rm -f "$grouped" "${queue:-$grouped}"
    count_files made "$results"
    report_jobs "$parallel_status"
}

# The end, once GNU parallel has: count_results end-run says what an
# interrupted run left without a count, refuses a total while jobs that
# outlived GNU parallel (killed) still count and hold the folder, and
# otherwise sums (finish: the split checked against the id that the plan
# checked, the check parts and --verify N parts counted again here, the
# exact sum), printing the total line. Its status is the script's.
sum_run() {
    local options=(--id "$count_id" --recount "$count_batch")
    [ "$interrupted" -eq 0 ] || options+=(--interrupted)
    [ "$verify" -eq 0 ] || options+=(--verify "$verify" --plain-at-most "$COUNT_PLAIN_RECOUNT_AT_MOST")
    # (The lock is taken again by count_results, on its own descriptor.)
    exec 9>&-
    "$count_results" --as "$count_program" "${options[@]}" -- end-run "$dir"
}

main() {
    set -C
    count_safe_umask
    count_find_programs "${BASH_SOURCE[0]}"
    count_parse "$@"
    [ "$status_given" -eq 0 ] || { show_status; exit 0; }
    check_tools
    find_hosts
    prepare_run
    run_jobs
    sum_run
}

# Sourced (by a test of its functions), it runs nothing.
[ "${BASH_SOURCE[0]}" != "$0" ] || main "$@"
