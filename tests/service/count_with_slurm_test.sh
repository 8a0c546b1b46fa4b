#!/usr/bin/env bash
# count-with-slurm on a single-node Slurm cluster that this test starts and
# stops itself, under a host name of its own that no name service knows
# (where a UTS namespace can be made): the totals of serial_solver; faults
# at a known point (a task's solver killed, a task cancelled, the summing
# job cancelled, slurmd stopped and started), each followed by --resume,
# which counts only the parts without a result; refusals (sbatch, a folder
# in use, another script's folder); --status; zero parts; a folder with
# blanks and quotes. Needs root (the daemons run as root); skipped (status
# 77) otherwise.
# Relies on: root; Slurm and munge installed; a network namespace of its
# own (where none can be made: two free TCP ports on 127.0.0.1, found by a
# probe, which another program may take before the daemons start: then the
# cluster does not come up and the test fails, saying so); a UTS
# namespace, or this machine's host name. It works in a folder of its own
# under WORK_DIR, removed at the end (WORK_DIR too when nothing else is
# left in it).
# Usage: count_with_slurm_test.sh SOURCE_DIR BIN_DIR WORK_DIR
set -uo pipefail
source_dir=$1
bin_dir=$(cd "$2" && pwd)
work=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the test cluster's daemons must run as root"
    exit 77
fi
if ! mountpoint -q /sys/fs/cgroup; then
    # slurmd will not start without one (seen in chroots whose /sys is
    # bound without its submounts).
    echo "skipped: slurmd needs a cgroup file system on /sys/fs/cgroup, and none is mounted here"
    exit 77
fi
for program in munged slurmctld slurmd sbatch sinfo; do
    command -v "$program" >/dev/null ||
        { echo "$program not found: bash scripts/install-deps.sh service"; exit 1; }
done
if [ -z "${SUDOKU_TEST_UTS:-}" ]; then
    # Again in a UTS namespace of its own, under a name that resolves
    # nowhere, and in a network namespace of its own, whose loopback only
    # this run's daemons use: their ports are free whatever else runs here
    # (this test beside itself too). As it is where that is not permitted.
    name=sudoku-test-$RANDOM$RANDOM
    # The namespace's loopback also gets an IPv4 address of the range kept
    # for documentation: getaddrinfo's AI_ADDRCONFIG, which Slurm uses,
    # offers IPv6 wildcards as well where no address but loopback's is set,
    # and the daemons then fail to listen where IPv6 is off.
    if unshare --uts --net true 2>/dev/null; then
        exec unshare --uts --net env SUDOKU_TEST_UTS="$name" SUDOKU_TEST_NET=own bash -c '
            hostname "$SUDOKU_TEST_UTS" && ip link set lo up &&
            ip addr add 192.0.2.1/32 dev lo && exec bash "$0" "$@"' "$0" "$@"
    fi
    if unshare --uts true 2>/dev/null; then
        exec unshare --uts env SUDOKU_TEST_UTS="$name" bash -c 'hostname "$SUDOKU_TEST_UTS" &&
            exec bash "$0" "$@"' "$0" "$@"
    fi
    echo "note: no UTS namespace here; the cluster runs under this machine's host name"
else
    echo "host name: $(hostname) (resolves: $(getent hosts "$(hostname)" >/dev/null && echo yes || echo no))"
fi
[ "${SUDOKU_TEST_NET:-}" = own ] ||
    echo "note: no network namespace here; the daemons' ports are probed on this machine's loopback"
export SUDOKU_BIN_DIR=$bin_dir
. "$here/check.sh"
. "$here/slurm-cluster.sh"
. "$here/stand-in.sh"
script=$source_dir/counting/scripts/count-with-slurm.sh
# A folder of this run's own under WORK_DIR: runs may go on side by side.
mkdir -p "$work" && work=$(mktemp -d "$work/run.XXXXXX") && chmod 0711 "$work" || exit 1
# At the end: the runs still going stopped, the cluster stopped, and its
# folder (the munge key too) removed, its logs shown first on a failure.
finish() {
    local status=$1
    stand_in_release 2>/dev/null
    started_stop
    cluster_stop
    [ "$status" -eq 0 ] || check_show "$work"/cluster/log/*
    rm -rf "$work"
    rmdir "${work%/*}" 2>/dev/null
    exit "$status"
}
trap 'finish $?' EXIT
cluster_start "$work/cluster" || exit 1
echo "cluster up: $SLURM_CONF"
example=$source_dir/examples/example.txt
progress=$source_dir/examples/progress.txt

direct() { "$bin_dir/serial_solver" "$1" | tail -n 1; }
# A count in the foreground, its standard error also kept (run_kept).
# (Without the estimate, whose exact attempt counts the small boards here
# before any task starts; count_estimated runs it.)
count() { run_kept "$script" --no-estimate "$@"; }
count_estimated() { run_kept "$script" "$@"; }
counted_now() { sed -n 's/^count-with-slurm: counting \([0-9]*\) of .*/\1/p' "$1" | tail -n 1; }
parts_of() { echo $(($(wc -l <"$1/parts/parts.tsv") - 1)); }
status_counted() { count --status "$1" | sed -n 1p | cut -d ' ' -f 1; }
queue_empty() { [ -z "$(squeue -h -o %i)" ]; }
check_resume() {  # check_resume NAME DIR BOARD
    local before out
    cluster_wait_for 60 queue_empty
    check "$1: the queue emptied" 0 $? "$2"
    before=$(status_counted "$2")
    out=$(count "$3" --dir "$2" --resume --wait 2>"$work/resume.err")
    check "$1, resumed: the total" "$(direct "$3")" "$out" "$work/resume.err" "$2"
    check "$1, resumed: only the parts without a count" "$(($(parts_of "$2") - before))" \
        "$(counted_now "$work/resume.err")" "$work/resume.err"
}

# --- Exact totals.
for board in "$example" "$progress"; do
    d=$work/$(basename "$board")
    # (progress.txt with the estimate: the plain search's, whose attempt
    # does not end before the tasks start.)
    if [ "$board" = "$progress" ]; then
        out=$(count_estimated "$board" --engine plain --parts 40 --tasks 5 --dir "$d" --wait 2>"$work/err")
    else
        out=$(count "$board" --parts 40 --tasks 5 --dir "$d" --wait 2>"$work/err")
    fi
    status=$?
    check "$(basename "$board"): status 0" 0 "$status"
    check "$(basename "$board"): the total of serial_solver" "$(direct "$board")" "$out" "$work/err" "$d"
    check "$(basename "$board"): the total stored" "$out" "$(cat "$d/total.txt")"
done
check "the job ids are printed" 1 "$(grep -cE 'job array [0-9]+ \(5 tasks' "$work/err")"
check "the waiting line" 1 "$(grep -cE 'summing job [0-9]+; waiting for it' "$work/err")"
# The estimate, said once (beside the split), on the slots that the
# 5 tasks can take at once (the cluster's CPUs, at most 5).
slots=$(sed -n 's/^count-with-slurm: estimate: .*; .* on \([0-9]*\) slots$/\1/p' "$work/err")
check "the estimate is said once" 1 "$(grep -c '^count-with-slurm: estimate: ' "$work/err")" "$work/err"
check "the estimate is of the tasks that run at once" yes \
    "$([ "${slots:-0}" -ge 1 ] && [ "$slots" -le 5 ] && echo yes)" "$work/err"
check "the task logs name the node" yes \
    "$(grep -q "^$(hostname)"$'\t'"part-" "$work/progress.txt/logs/task-0.out" && echo yes)"
# The band engine with neither --parts nor --tasks, and no estimate: 4
# parts a node, said, all of a node's parts in one task (on all its CPUs,
# its tables kept from part to part).
out=$(count "$progress" --dir "$work/one-task" --wait 2>"$work/err")
check "no --parts nor --tasks, the band engine: the total" "$(direct "$progress")" "$out" "$work/err" \
    "$work/one-task"
nodes=$(sinfo -h -N -o %N | sort -u | grep -c .)
check "no --parts nor --tasks, no estimate: a task a node, 4 parts a node, said" "1:1" \
    "$(grep -cE "job array [0-9]+ \($nodes tasks? over [0-9]+ parts\)" "$work/err"):$(
        grep -c "^count-with-slurm: no estimate: the board is counted in $((4 * nodes)) parts over $nodes host" "$work/err")" \
    "$work/err"
out=$(count "$example" --parts 8 --tasks 50 --dir "$work/few" --wait 2>"$work/err")
check "--tasks capped to the parts: the total" "946 solutions found." "$out" "$work/err" "$work/few"
check "--tasks capped to the parts" 1 "$(grep -c 'job array [0-9]* (8 tasks over 8 parts)' "$work/err")"
d="$work/a dir with 'single' and \"double\" quotes"
out=$(count "$example" --parts 20 --tasks 3 --dir "$d" --wait 2>"$work/err")
check "a folder with blanks and quotes: the total" "946 solutions found." "$out" "$work/err" "$d"

# Folders whose names sbatch would read as patterns (%j, %x, %%), one of
# them with a \\ too (which turns them all off): every log lands in the
# folder, and the total.
for name in 'pct %j %x %% end' $'pat %j %x %% \\ end'; do
    d=$work/$name
    out=$(count "$example" --parts 20 --tasks 2 --dir "$d" --wait 2>"$work/err")
    check "$name: the total" "946 solutions found." "$out" "$work/err" "$d"
    check "$name: the task logs in it" "task-0.out task-1.out" \
        "$(cd "$d/logs" && echo task-*.out)" "$work/err"
done
check "% and \\ in a folder's name: nothing written beside it" "pat %j %x %% \\ end:pct %j %x %% end" \
    "$(cd "$work" && printf '%s:' p[ac]t* | sed 's/:$//')"

# Folder names that cd or $(...) would read otherwise: a folder of that
# name in the current folder; an empty name refused.
mkdir -p "$work/names"
for name in - -x $'tn\n'; do
    out=$(cd "$work/names" && OLDPWD= bash "$script" "$example" --no-estimate --parts 8 --tasks 2 --dir "$name" --wait 2>"$work/err")
    check "--dir $(printf %q "$name"): the total" "946 solutions found." "$out" "$work/err"
    check "--dir $(printf %q "$name"): the folder of that name" "count-with-slurm" \
        "$(cat "$work/names/$name/engine" 2>&1)" "$work/err"
done
check "no folder but those three" "$(printf '%s\n' - -x $'tn\n' | sort)" \
    "$(cd "$work/names" && printf '%s\n' * | sort)"
count "$example" --dir '' >"$work/out" 2>"$work/err"
check "--dir '': status 2, said so" "2:1" \
    "$?:$(grep -c "^count-with-slurm: --dir: the folder's name is empty$" "$work/err")" "$work/err"

# --- Faults at a known point: one task's solver is held after 2 results.
stand_in_make "$work/bin" "$bin_dir"
export SUDOKU_BIN_DIR=$work/bin
# DIR's array and summing job both submitted (their ids, a line each).
two_jobs_in() { [ "$(wc -l <"$1/jobs" 2>/dev/null)" = 2 ]; }
fault_case() {  # fault_case NAME WHAT
    local d=$work/fault-$2 status pid
    stand_in_mode hold 2
    count "$progress" --parts 60 --tasks 3 --dir "$d" --wait >"$work/out" 2>"$work/err" &
    pid=$!
    started_add "$pid"
    if ! stand_in_wait_held; then
        check "$1: the stand-in was held" yes no "$work/err" "$d"
        kill -9 "$pid"
        wait "$pid"
        return
    fi
    case $2 in
        solver-killed) kill -9 "$stand_in_pid" ;;
        task-cancelled) scancel "$(head -n 1 "$d/jobs")" ;;
        sum-cancelled)
            # A task may be held before the script has submitted the
            # summing job after the array: its id is the second line.
            cluster_wait_for 60 two_jobs_in "$d"
            check "$1: the summing job submitted" 0 $? "$work/err" "$d"
            scancel "$(sed -n 2p "$d/jobs")"
            stand_in_release
            ;;
        slurmd-restarted)
            cluster_slurmd_stop
            cluster_slurmd_start
            cluster_wait_for 30 cluster_node_ready "$cluster_host"
            check "$1: the node is back" 0 $? "$work/cluster/log/slurmctld.log"
            stand_in_release
            ;;
    esac
    wait_bounded 300 "$pid"
    status=$?
    if [ "$2" = slurmd-restarted ]; then
        check "$1: the total" "0:$(direct "$progress")" "$status:$(cat "$work/out")" "$work/err" "$d"
        return
    fi
    check "$1: no total, status 1" "1:" "$status:$(cat "$work/out")" "$work/err" "$d"
    case $2 in
        sum-cancelled) check "$1: said so" 1 "$(grep -c "ended and wrote no total" "$work/err")" \
            "$work/err" "$d" ;;
        *) check "$1: the parts without a count listed" 1 \
            "$(grep -c "parts without a count:" "$d/failed.txt")" ;;
    esac
    # The run's tasks have all ended before the stand-ins change mode.
    cluster_wait_for 60 queue_empty
    check "$1: the run's jobs ended" 0 $? "$d"
    if [ "$2" = solver-killed ]; then
        # The task whose solver was killed failed in Slurm's eyes too.
        check "$1: a task's exit code" yes \
            "$(scontrol -o show job "$(head -n 1 "$d/jobs")" | grep -q 'ExitCode=1:0' && echo yes)" \
            "$d"
    fi
    stand_in_mode real
    check_resume "$1" "$d" "$progress"
}
fault_case "a task's solver killed" solver-killed
fault_case "a task cancelled" task-cancelled
fault_case "the summing job cancelled" sum-cancelled
fault_case "slurmd stopped and started" slurmd-restarted

# Submits a count of the progress board into DIR with its jobs held
# (sbatch --hold) and --wait, in the background (pid), and waits until
# both jobs are submitted.
submit_held() {  # submit_held DIR
    count "$progress" --parts 60 --tasks 3 --dir "$1" --wait -- --hold >"$work/out" 2>"$work/err" &
    pid=$!
    started_add "$pid"
    cluster_wait_for 60 two_jobs_in "$1"
}

# A line of the run's lines file edited before its task starts (the jobs
# submitted held, sbatch's --hold): no total, the part named; --resume
# counts it again.
d=$work/edited-lines
submit_held "$d"
check "edited lines: both jobs submitted, held" 0 $? "$work/err" "$d"
lines=$(echo "$d"/runs/*.lines)
# (A part's line: the first of a group is a check part.)
number=$(grep -n -m 1 '^part-' "$lines" | cut -d : -f 1)
line=$(sed -n "${number}p" "$lines")
name=${line%% *}
edited=$(edit_a_cell "$bin_dir/batch_solver" "$line")
check "edited lines: a valid edit found" yes "$([ -n "$edited" ] && echo yes)" "$lines"
sed -i "$number s/.*/$edited/" "$lines"
scontrol release "$(head -n 1 "$d/jobs")" "$(tail -n 1 "$d/jobs")"
wait_bounded 300 "$pid"
check "edited lines: no total, status 1" "1:" "$?:$(cat "$work/out")" "$work/err" "$d"
check "edited lines: the part named" 1 \
    "$(grep -c "^  $name (a result of other values than the part's)$" "$work/err")" "$work/err"
# A link planted where slurmstepd appends a task's log: the resume is
# refused before anything is submitted, naming it; once it is gone, the
# resume counts.
cluster_wait_for 60 queue_empty
mv "$d/logs/task-0.out" "$work/task-0.kept"
ln -s "$work/elsewhere" "$d/logs/task-0.out"
jobs_before=$(wc -l <"$d/jobs")
out=$(count "$progress" --dir "$d" --resume --wait 2>"$work/err")
check "a link at a task's log: refused, status 2" "2:" "$?:$out" "$work/err" "$d"
check "a link at a task's log: named" 1 \
    "$(grep -c "task-0.out: a symbolic link is there, where the run appends to a file; remove it$" "$work/err")" \
    "$work/err"
check "a link at a task's log: nothing submitted, nothing written through it" "$jobs_before:no" \
    "$(wc -l <"$d/jobs"):$([ -e "$work/elsewhere" ] && echo yes || echo no)" "$work/err" "$d"
rm "$d/logs/task-0.out"
mv "$work/task-0.kept" "$d/logs/task-0.out"
check_resume "edited lines" "$d" "$progress"

# The record changed while the jobs wait (its number of parts cut to a
# third): the summing job checks the split against the id of the plan
# first, so no total.
d=$work/record-changed
submit_held "$d"
check "a record changed: both jobs submitted, held" 0 $? "$work/err" "$d"
parts=$(parts_of "$d")
sed -i "s/^parts $parts\$/parts $((parts / 3))/" "$d/parts/split.record"
scontrol release "$(head -n 1 "$d/jobs")" "$(tail -n 1 "$d/jobs")"
wait_bounded 300 "$pid"
check "a record changed: no total, status 1" "1:" "$?:$(cat "$work/out")" "$work/err" "$d"
check "a record changed: the summing job said so" 1 \
    "$(grep -c "^count-with-slurm: .*/parts is not the split that the count was planned over .*changed since" "$work/err")" \
    "$work/err"

# A node whose jobs count wrong (every count one too many): without
# --verify the total is wrong and nothing can tell; with it (10 parts by
# default) the summing job's recount differs and it writes no total,
# naming the node; --recount-host drops the node's results and counts its
# parts again.
stand_in_mode lie
out=$(count "$example" --parts 20 --tasks 2 --dir "$work/liar-band" --wait 2>"$work/err")
check "a node that lies, the band engine: no total, status 1" "1:" "$?:$out" "$work/err"
check "a node that lies, the band engine: a check part and the node named" yes \
    "$(grep -qE "^count-with-slurm: check part check-[0-9]+: counted [0-9]+ on $cluster_host, [0-9]+ by the plain search here$" "$work/err" && echo yes)" \
    "$work/err"
d=$work/liar
out=$(count "$example" --engine plain --parts 20 --tasks 2 --dir "$d" --wait --verify 0 2>"$work/err")
check "a node that lies, --verify 0: a wrong total, undetected" \
    "$(($(parts_of "$d") + 946)) solutions found." "$out" "$work/err"
out=$(count "$example" --engine plain --dir "$d" --resume --wait 2>"$work/err")
check "a node that lies, --verify: no total, status 1" "1:" "$?:$out" "$work/err" "$d"
check "a node that lies, --verify: the node named" yes \
    "$(grep -qE "^count-with-slurm: part-[0-9]+\.txt: counted [0-9]+ on $cluster_host, recounted [0-9]+ here$" "$work/err" && echo yes)" \
    "$work/err"
stand_in_mode real
out=$(count "$example" --engine plain --dir "$d" --resume --recount-host "$cluster_host" --wait 2>"$work/err")
check "--recount-host: the exact total" "946 solutions found." "$out" "$work/err" "$d"
check "--recount-host: every part counted again" "$(parts_of "$d")" "$(counted_now "$work/err")" \
    "$work/err"

# Watched without --wait (the script has ended, its jobs are queued):
# --status says what is pending, --resume refuses until the jobs end.
d=$work/watched
stand_in_mode hold 2
count "$progress" --parts 60 --tasks 3 --dir "$d" 2>"$work/err"
if stand_in_wait_held; then
    line=$(count --status "$d" | sed -n 1p)
    # The held task has passed on 2 results (its check part's and a
    # part's); the other tasks, each waiting for a node of its own or on
    # another node, may have counted any number of theirs, and none failed.
    check "--status during the run: its form and figures" yes \
        "$([[ $line =~ ^([0-9]+)\ of\ ([0-9]+)\ parts\ counted,\ 0\ failed,\ ([0-9]+)\ pending\; ]] &&
            [ "${BASH_REMATCH[2]}" -eq "$(parts_of "$d")" ] &&
            [ $((BASH_REMATCH[1] + BASH_REMATCH[3])) -eq "${BASH_REMATCH[2]}" ] &&
            [ "${BASH_REMATCH[1]}" -ge 1 ] && [ "${BASH_REMATCH[3]}" -gt 0 ] && echo yes)" "$work/err" "$d"
    count "$progress" --dir "$d" --resume >/dev/null 2>"$work/err2"
    check "--resume while jobs are queued: status 7, named" "7:1" \
        "$?:$(grep -c "in use by Slurm jobs still queued" "$work/err2")"
    stand_in_release
    cluster_wait_for 120 test -s "$d/total.txt"
    check "watched: the total" "$(direct "$progress")" "$(cat "$d/total.txt")" "$work/err" "$d"
    check "--status after the run" "finished: $(direct "$progress" | cut -d ' ' -f 1) solutions (counted by the jobs):$(parts_of "$d") of $(parts_of "$d") parts counted, 0 failed, 0 missing" \
        "$(count --status "$d" | sed -n 1p):$(count --status "$d" | sed -n 2p | cut -d ';' -f 1)"
else
    check "watched: the stand-in was held" yes no "$work/err" "$d"
fi
export SUDOKU_BIN_DIR=$bin_dir

# --- Refusals.
count "$example" --parts 20 --dir "$work/refused" --wait -- --partition=nowhere >/dev/null 2>"$work/err"
check "sbatch refuses the array: status 5" 5 $?
check "sbatch refuses the array: its words, and which submission" yes \
    "$(grep -q "^sbatch: error: .*[Pp]artition" "$work/err" &&
        grep -q "sbatch refused the job array" "$work/err" && echo yes)" "$work/err"
# The command line and the folders, a row each: NAME, STATUS, a text that
# standard error holds, then the arguments. None gives a total.
r=$work/refusals
mkdir -p "$r/foreign" "$r/nosplit" "$r/no-sbatch" "$r/squeue-fails" "$r/no-sum"
: >"$r/foreign/notes"
echo count-with-slurm >"$r/nosplit/engine"
for program in /usr/bin/* /usr/sbin/*; do
    [ "${program##*/}" = sbatch ] || ln -sf "$program" "$r/no-sbatch/"
done
printf '#!/bin/sh\necho "squeue: error: the test says no" >&2\nexit 1\n' >"$r/squeue-fails/squeue"
# An sbatch that takes the array but refuses the summing job.
printf '#!/bin/sh\ncase "$*" in *--job-name=sudoku-sum*) echo "sbatch: error: the test says no" >&2; exit 1 ;; esac\nexec %q "$@"\n' \
    "$(command -v sbatch)" >"$r/no-sum/sbatch"
chmod +x "$r/squeue-fails/squeue" "$r/no-sum/sbatch"
check_refusal "no board" 2 "Usage: count-with-slurm BOARD"
for option in --parts --tasks --dir --status --wait-timeout --recount-host --verify; do
    check_refusal "$option without its value" 2 "$option needs a value" "$example" "$option"
done
check_refusal "a second board" 2 "Usage: count-with-slurm BOARD" "$example" "$example"
check_refusal "BOARD with --status" 2 "Usage: count-with-slurm BOARD" "$example" --status "$work/none"
check_refusal "an unknown option" 2 "count-with-slurm: unknown option --jobs" "$example" --jobs 2
check_refusal "--tasks 0" 2 "--tasks: '0' is not a number from 1 to 1000000000" "$example" --tasks 0
check_refusal "--wait-timeout x" 2 "--wait-timeout: 'x' is not a number from 1 to 1000000000" \
    "$example" --wait-timeout x
check_refusal "--recount-host without --resume" 2 "--recount-host needs --resume" \
    "$example" --recount-host n1 --dir "$r/x"
check_refusal "--status of a folder of other files" 2 "$r/foreign holds no count of count-with-slurm" \
    --status "$r/foreign"
check_refusal "--status of a count without its split" 2 "$r/nosplit holds no whole split yet" \
    --status "$r/nosplit"
check_refusal "--status of no folder" 2 "$r/none: no such folder" --status "$r/none"
PATH=$r/no-sbatch check_refusal "no sbatch" 4 "sbatch not found" "$example" --dir "$r/x"
check "the refusals made no folder" "" "$(ls -d "$r/x" 2>/dev/null)"
# The summing job refused: status 5, named; the array, held, is cancelled.
PATH=$r/no-sum:$PATH check_refusal "sbatch refuses the summing job" 5 "sbatch refused the summing job" \
    "$example" --parts 20 --dir "$r/no-sum-run" -- --hold
scancel $(cat "$r/no-sum-run/jobs" 2>/dev/null) 2>/dev/null
check "sbatch refuses the summing job: the array was submitted, held" 1 \
    "$(wc -l <"$r/no-sum-run/jobs" 2>&1)" "$work/err"
count "$example" --parts 20 --dir "$work/test-only" -- --test-only >/dev/null 2>"$work/err"
check "no job id (--test-only): status 5" 5 $?
check "no job id (--test-only): sbatch's words" 1 "$(grep -c "^sbatch: .*to start at" "$work/err")"
mkdir -p "$work/other"
"$bin_dir/board_splitter" --depth 2 "$example" "$work/other/parts" >/dev/null
echo count-with-parallel >"$work/other/engine"
count "$example" --dir "$work/other" --resume >/dev/null 2>"$work/err"
check "another script's folder: status 2, named" "2:1" "$?:$(grep -c "made by count-with-parallel" "$work/err")"
count "$progress" --dir "$work/example.txt" --resume >/dev/null 2>"$work/err"
check "another board: status 6" 6 $?

# --- No part: nothing is submitted.
before=$(squeue -h -a -o %i | wc -l)
out=$(count "$source_dir/tests/data/fanout_none.txt" --parts 5 --dir "$work/none" --wait 2>"$work/err")
check "zero parts: a total of 0" "0 solutions found." "$out" "$work/err"
check "zero parts: no job array" 0 "$(grep -c 'job array' "$work/err")"
check "zero parts: the queue unchanged" "$before" "$(squeue -h -a -o %i | wc -l)"

# Without --wait: the ids and the place of the total, then the total there.
count "$example" --parts 20 --tasks 2 --dir "$work/later" 2>"$work/err"
check "without --wait: status 0" 0 $?
check "without --wait: says where the total will be" 1 \
    "$(grep -c "the total will be in $work/later/total.txt" "$work/err")"
cluster_wait_for 120 test -s "$work/later/total.txt"
check "without --wait: the total arrives" "946 solutions found." "$(cat "$work/later/total.txt" 2>&1)" \
    "$work/err" "$work/later"
# squeue that cannot answer: --resume will not submit over jobs that may
# still run (7); --status says so beside its figures.
PATH=$r/squeue-fails:$PATH check_refusal "--resume, squeue cannot say" 7 \
    "squeue cannot say whether jobs of $work/later are still queued: squeue: error: the test says no" \
    "$example" --dir "$work/later" --resume
line=$(PATH=$r/squeue-fails:$PATH count --status "$work/later" 2>"$work/err")
check "--status, squeue cannot say: its figures, and said so" "0:1" \
    "$?:$(grep -c "squeue cannot say whether jobs of $work/later are queued" "$work/err")" "$work/err"
check "--status, squeue cannot say: the figures" "$(parts_of "$work/later") of $(parts_of "$work/later") parts counted" \
    "$(grep -v '^finished: ' <<<"$line" | sed -n 1p | sed 's/, 0 failed.*//')" "$work/err"
# Last, as it ends the cluster: the controller gone while --wait waits
# (the jobs held, so that they never end). The status line says from the
# first failed poll that squeue does not answer, and after --wait-timeout
# the script gives up with status 8, naming --status and --resume.
d=$work/ctld-gone
# Its standard error is read while it runs (run_kept's comes at the end),
# and kept with the others' afterwards.
bash "$script" "$example" --no-estimate --parts 20 --tasks 2 --dir "$d" --wait-timeout 5 -- --hold \
    >"$work/out" 2>"$work/err" &
pid=$!
started_add "$pid"
cluster_wait_for 60 two_jobs_in "$d"
check "controller gone: both jobs submitted, held" 0 $? "$work/err" "$d"
# Slurm gives a job its reason (JobHeldUser) once its scheduler has seen it,
# so the held jobs show from the next status line on (one every 10 s).
held_line='^[0-9]+ of [0-9]+ parts counted, 0 failed, [0-9]+ pending; the run started [0-9]+s ago; 2 jobs held or requeued \(no time left can be told\)$'
cluster_wait_for 60 grep -qE "$held_line" "$work/err"
check "held jobs: the status line says so, with no time left" 0 $? "$work/err"
cluster_ctld_stop
wait_bounded 120 "$pid"
check "controller gone: status 8, no total" "8:" "$?:$(cat "$work/out")" "$work/err" "$d"
cat "$work/err" >>"$work/all.err"
check "controller gone: the status line says so" yes \
    "$(grep -qE '^[0-9]+ of [0-9]+ parts counted, .*; squeue has not answered for [0-9]+s$' "$work/err" && echo yes)" \
    "$work/err"
check "controller gone: --status and --resume named" 1 \
    "$(grep -c "^count-with-slurm: squeue has not answered for [0-9]*s (.*See: count-with-slurm --status $d; once they have ended: count-with-slurm BOARD --dir $d --resume$" "$work/err")" \
    "$work/err"

# The scripts' standard error holds their own lines (those of the programs
# and of sbatch they run, each named, and the status lines of --wait, which
# while the record is changed under them say that they have no figures),
# never the shell's (a syntax error, an unbound variable).
check_own_lines '^(count-with-slurm: |  part-|  \.\.\. and [0-9]+ more$|[0-9]+ parts? of depth |sbatch: |[0-9]+ of [0-9]+ parts counted, |Usage: count-with-slurm |       count-with-slurm --status|no figures: the results of )'
checks_end
