#!/usr/bin/env bash
# count-with-parallel end to end: the totals of serial_solver; a folder that
# proves what it holds (a swapped part, another board, results of another
# split, a split cut short); faults while counting (a signal to the script,
# to GNU parallel or to a solver, at a known point; a full disk; solvers
# that print nothing, fail, or overflow the sum), each followed by --resume;
# the lock and --status; and where the script finds its programs.
# Every case ends with serial_solver's total and status 0, or with no total
# and the documented status.
# Relies on: GNU parallel, flock and perl; root for the full-disk case (a
# tmpfs in a mount namespace; left out, with a note, for other users); the
# runs without --jobs start as many slots as nproc says, any number.
# Usage: count_with_parallel_test.sh SOURCE_DIR BIN_DIR
set -uo pipefail
source_dir=$1
bin_dir=$(cd "$2" && pwd)
export SUDOKU_BIN_DIR=$bin_dir
here=$(cd "$(dirname "$0")" && pwd)
. "$here/check.sh"
. "$here/stand-in.sh"
. "$here/mounts.sh"
script=$source_dir/counting/scripts/count-with-parallel.sh
work=$(mktemp -d)
mkfifo "$work/pace"  # read with a timeout, it paces the bounded waits for a file
cleanup() {
    local pid fd
    started_stop
    # What the runs started (GNU parallel, its jobs) holds a run folder's
    # lock on descriptor 9: those are stopped too.
    for fd in /proc/[0-9]*/fd/9; do
        case $(readlink "$fd" 2>/dev/null) in
            "$work"/*) pid=${fd#/proc/}; kill -9 "${pid%%/*}" 2>/dev/null ;;
        esac
    done
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
example=$source_dir/examples/example.txt
progress=$source_dir/examples/progress.txt

direct() { "$bin_dir/serial_solver" "$1" | tail -n 1; }
# A count in the foreground, its standard error also kept (run_kept).
# A count without the estimate, whose exact attempt (the band engine's)
# counts the small boards here before any job starts; count_estimated runs
# it (with --engine plain, whose attempt does not end on them before the
# jobs start).
count() { run_kept "$script" --no-estimate "$@"; }
count_estimated() { run_kept "$script" "$@"; }
# The K of the last "counting K of N parts" in FILE.
counted_now() { sed -n 's/^count-with-parallel: counting \([0-9]*\) of .*/\1/p' "$1" | tail -n 1; }
# "C" of the status line of DIR.
status_counted() { status_line "$1" | cut -d ' ' -f 1; }
# The line of --status DIR on its parts (after "finished: ..." when the
# folder has an end).
status_line() { count --status "$1" | grep -v '^finished: ' | sed -n 1p; }
parts_of() { echo $(($(wc -l <"$1/parts/parts.tsv") - 1)); }
# Waits up to 120 s for a background run to end; returns its status.
wait_run() { wait_bounded 120 "$1"; }
# Starts a run in the background with SIGINT at its default (a background
# job of a script would ignore it); sets run_pid.
start_run() {  # start_run OUT ERR ARGUMENTS... (the estimate only with ESTIMATED=1)
    local out=$1 err=$2
    shift 2
    local unestimated=(--no-estimate)
    [ "${ESTIMATED:-0}" != 1 ] || unestimated=()
    perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' bash "$script" "${unestimated[@]}" "$@" >"$out" 2>"$err" &
    run_pid=$!
    started_add "$run_pid"
}
# --resume after a fault: serial_solver's total, and only the parts without
# a count recounted.
check_resume() {  # check_resume NAME DIR BOARD
    local before out
    flock -w 60 "$2/lock" true  # what is left of the run has ended
    check "$1: what is left of the run ended within 60 s" 0 $? "$2"
    before=$(status_counted "$2")
    out=$(count "$3" --dir "$2" --resume --jobs 2 2>"$work/resume.err")
    check "$1, resumed: the total" "$(direct "$3")" "$out" "$work/resume.err" "$2"
    check "$1, resumed: only the parts without a count" "$(($(parts_of "$2") - before))" \
        "$(counted_now "$work/resume.err")" "$work/resume.err"
}

# --- Exact totals, and the folder.
for board in "$example" "$progress"; do
    d=$work/$(basename "$board")
    if [ "$board" = "$progress" ]; then
        out=$(count_estimated "$board" --engine plain --parts 200 --jobs 2 --dir "$d" 2>"$work/err")
    else
        out=$(count "$board" --parts 200 --jobs 2 --dir "$d" 2>"$work/err")
    fi
    check "$(basename "$board"): the total of serial_solver" "$(direct "$board")" "$out" "$work/err"
    check "$(basename "$board"): every part counted once" "$(parts_of "$d") of $(parts_of "$d") parts counted, 0 failed, 0 missing" \
        "$(status_line "$d" | cut -d ';' -f 1)"
    check "$(basename "$board"): the end kept, said first by --status" \
        "finished: $(direct "$board" | cut -d ' ' -f 1) solutions (counted by the jobs)" \
        "$(count --status "$d" | sed -n 1p)"
done
# On this machine: a job a slot, each taking groups from the queue the
# jobs share once its own are counted; the queue is gone after the run.
d=$work/progress.txt
check "one job a slot, and groups in their queue" "2 yes no" \
    "$(($(wc -l <"$d/logs/joblog") - 1)) $(awk '{ print ($4 > 0) ? "yes" : "no" }' "$d/logs/jobs.sizes") $(
        [ -e "$d/logs/jobs.queue" ] && echo yes || echo no)"
check "the folder is named on standard error" 1 "$(grep -c "in $work/progress.txt" "$work/err")"
check "the parts to count are said" "$(parts_of "$work/progress.txt")" "$(counted_now "$work/err")"
# The estimate, said once, beside the split (on 2 slots), and kept in the
# folder, where count_results reads it; --no-estimate leaves it out.
number='[0-9.]+( million| billion)?'
estimate_line="^count-with-parallel: estimate: ((about $number solutions( \\((95 %: $number to $number|too few probes for an interval)\\))?|rare: no solution reached in [0-9]+ probes?); (about .+|under 1 ms) on 2 slots|[0-9]+ solutions \\(exact: counted here in .+\\))\$"
check "the estimate is said once" "1" "$(grep -cE "$estimate_line" "$work/err")" "$work/err"
# (The estimate's seconds: the ninth of count_results plan's fields.)
estimate_kept() { "$bin_dir/count_results" plan "$1" | tr '\0' '\n' | sed -n 9p; }
check "the estimate is kept in the folder" yes "$([ -n "$(estimate_kept "$d")" ] && echo yes)" "$work/err"
d=$work/unestimated
out=$(count "$example" --parts 20 --jobs 2 --dir "$d" --no-estimate 2>"$work/err")
check "--no-estimate: the total" "946 solutions found." "$out" "$work/err"
check "--no-estimate: no estimate said" 0 "$(grep -cE '^count-with-parallel: (no )?estimate' "$work/err")" "$work/err"
check "--no-estimate: none kept" "" "$(estimate_kept "$d")" "$d"
# The band engine with no --parts and no estimate: the board in 4 parts
# (4 a host, this machine alone), counted by one job at a time on every
# CPU it may use (--threads 0); its check parts, not a second count, guard
# the total.
d=$work/four-parts
out=$(SUDOKU_PLAIN_RECOUNT_AT_MOST=1000 count "$progress" --dir "$d" 2>"$work/err")
check "no --parts, no estimate: the total, and what it does said" "$(direct "$progress"):1" \
    "$out:$(grep -c '^count-with-parallel: no estimate: the board is counted in 4 parts over 1 host$' "$work/err")" \
    "$work/err" "$d"
check "no --parts, no estimate: one job, on every CPU" "1:1" \
    "$(($(wc -l <"$d/logs/joblog") - 1)):$(grep -c -- '--threads 0 ' "$d/logs/joblog")" "$d/logs/joblog"
check "no --parts, the band engine: checked by its check parts, nothing counted again" 1:0 \
    "$(grep -cE '^count-with-parallel: [0-9]+ check parts? \(sub-boards of [0-9]+ to [0-9]+ solutions, seed [0-9]+\) counted by the band engine \(.+\) and by the plain search here' "$work/err"):$(grep -c 'counted again here' "$work/err")" \
    "$work/err"
# With an estimate of under 30 s on this machine's cores (here the plain
# search's, which does not count the board exactly before the jobs), the
# board is one part, counted by one job here, whatever hosts are given;
# --memory reaches the job.
mkdir -p "$work/quick-bin"
ln -s "$bin_dir/batch_solver" "$bin_dir/board_splitter" "$bin_dir/count_results" "$work/quick-bin/"
printf '#!/usr/bin/env bash\nexec %q --engine plain "$@"\n' "$bin_dir/board_estimate" >"$work/quick-bin/board_estimate"
chmod +x "$work/quick-bin/board_estimate"
d=$work/one-job
out=$(SUDOKU_BIN_DIR=$work/quick-bin count_estimated "$progress" --memory 64 --dir "$d" -- --sshlogin 2/: 2>"$work/err")
check "an estimate under 30 s: one part, the total" "$(direct "$progress"):1:1" \
    "$out:$(grep -c '^count-with-parallel: counting 1 of 1 parts$' "$work/err"):$(grep -c 'one part, counted by one job on this machine$' "$work/err")" \
    "$work/err" "$d"
check "an estimate under 30 s: one job here, on every CPU, --memory passed" "1:1:1" \
    "$(($(wc -l <"$d/logs/joblog") - 1)):$(awk -F '\t' 'NR > 1 { print $2 }' "$d/logs/joblog" | grep -c '^:$'):$(grep -c -- '--threads 0 --memory 64 ' "$d/logs/joblog")" \
    "$d/logs/joblog"
out=$(count "$progress" --jobs 2 --engine plain --dir "$work/plain-parts" 2>"$work/err")
check "no --parts, the plain search: parts, many a slot" "$(direct "$progress"):1" \
    "$out:$(($(parts_of "$work/plain-parts") >= 1000))" "$work/err"

count "$example" --dir "$work/example.txt" >/dev/null 2>"$work/err"
check "a used folder: status 2" 2 $?
check "a used folder: --resume is named" 1 "$(grep -c -- "--dir $work/example.txt --resume" "$work/err")"
out=$(count "$example" --dir "$work/example.txt" --resume 2>"$work/err")
check "resumed when all is counted: the total" "946 solutions found." "$out" "$work/err"
check "resumed when all is counted: nothing counted" 0 "$(counted_now "$work/err")"

# --- A folder that proves what it holds.
# A split made beforehand, with one part swapped for another valid part:
# the jobs' input comes from the record, so the total stays.
"$bin_dir/board_splitter" --depth 3 "$example" "$work/swapped/parts" >/dev/null
cp "$work/swapped/parts/part-02.txt" "$work/swapped/parts/part-07.txt"
out=$(count "$example" --jobs 2 --dir "$work/swapped" 2>"$work/err")
check "a part swapped for another: the board's total" "946 solutions found." "$out" "$work/err"
# The same board in another layout matches; another board does not.
tr '\n' ' ' <"$example" >"$work/example-one-line.txt"
out=$(count "$work/example-one-line.txt" --dir "$work/swapped" --resume 2>"$work/err")
check "the same board in another layout: the total" "946 solutions found." "$out" "$work/err"
out=$(count "$progress" --dir "$work/swapped" --resume 2>"$work/err")
check "another board: status 6" 6 $?
check "another board: no total" "" "$out" "$work/err"
check "another board: said so" 1 "$(grep -c "split of another board" "$work/err")"
# Results of another board's split are never added.
count "$progress" --parts 20 --jobs 2 --dir "$work/mixed" >/dev/null 2>"$work/err"
check "another split's results: the first count" 0 $? "$work/err" "$work/mixed"
cp "$work/example.txt/results/"*.tsv "$work/mixed/results/"
cp "$work/swapped/results/"*.tsv "$work/mixed/results/"
out=$(count "$progress" --dir "$work/mixed" --resume 2>"$work/err")
check "another split's results: not added" "$(direct "$progress")" "$out" "$work/err"
check "another split's results: said to be unused" 1 \
    "$(grep -c "^count-with-parallel: [1-9][0-9]* stored results belong to another split and are not used$" "$work/err")" \
    "$work/err"
# A result line cut short, or of a part that is not in the split, counts
# for nothing; a part given two different counts has none: --status counts
# it as failed, and --resume counts it again, the count given most often
# standing and the other said to be overruled.
d=$work/cut
count "$example" --depth 2 --dir "$d" >/dev/null 2>"$work/err"  # refused: no such option
check "an unknown option: status 2, named" "2:1" "$?:$(grep -c "unknown option --depth" "$work/err")" "$work/err"
count "$example" --parts 8 --jobs 2 --dir "$d" >/dev/null 2>"$work/err"
check "results cut short: the first count" 0 $? "$work/err" "$d"
results=("$d"/results/*.tsv)
line=$(awk -F '\t' '$1 == "part-3.txt" { print; exit }' "${results[0]}")
IFS=$'\t' read -r _ real id part_check host <<<"$line"
check "a result line: five fields" "yes" \
    "$([[ $id =~ ^[0-9a-f]{64}$ && $part_check =~ ^[0-9a-f]{16}$ && $host = "$(hostname)" ]] && echo yes)" \
    "${results[0]}"
grep -v '^part-3\.txt' "${results[0]}" >"$d/kept" && mv "$d/kept" "${results[0]}"
printf '%s\n' "${line:0:40}" >>"${results[0]}"  # cut short
printf 'part-99.txt\t1000\t%s\t%s\t%s\n' "$id" "$part_check" "$host" >>"${results[0]}"
out=$(count "$example" --dir "$d" --resume 2>"$work/err")
check "a result cut short: recounted" "946 solutions found.:1" "$out:$(counted_now "$work/err")" "$work/err"
printf 'part-3.txt\t1000\t%s\t%s\t%s\n' "$id" "$part_check" "$host" >>"${results[0]}"
line=$(count --status "$d" 2>"$work/err" | grep -v '^finished: ' | sed -n 1p)
check "two different counts: failed in --status, and named" \
    "7 of 8 parts counted, 1 failed, 0 missing:count-with-parallel: failed: part-3.txt (two different counts)" \
    "${line%%;*}:$(cat "$work/err")"
out=$(count "$example" --dir "$d" --resume 2>"$work/err")
check "two different counts, resumed: counted again, the total" "946 solutions found.:1" \
    "$out:$(counted_now "$work/err")" "$work/err"
check "two different counts, resumed: the other count overruled" 1 \
    "$(grep -c "^count-with-parallel: part-3.txt: $real stands; overruled: 1000 (1)$" "$work/err")" "$work/err"

# A split cut short by a file-size limit (SIGXFSZ at its default in the
# splitter), then run again: refused, then --resume splits again and counts.
d=$work/limited
(ulimit -f 16; trap - XFSZ; count "$example" --parts 1000 --jobs 2 --dir "$d") >"$work/out" 2>"$work/err"
check "a split cut by a file-size limit: status 3" 3 $?
check "a split cut by a file-size limit: no total" "" "$(cat "$work/out")"
check "a split cut by a file-size limit: the splitter says why" 1 \
    "$(grep -c "^count-with-parallel: .*: cannot be written: File too large" "$work/err")"
check "a split cut by a file-size limit: no record" no "$([ -e "$d/parts/split.record" ] && echo yes || echo no)"
count "$example" --dir "$d" >/dev/null 2>"$work/err"
check "a cut split run again: refused, --resume named" "2:1" "$?:$(grep -c -- '--resume' "$work/err")"
out=$(count "$example" --dir "$d" --resume 2>"$work/err")
check "a cut split resumed: the total" "946 solutions found." "$out" "$work/err"
check "a cut split resumed: split again" 1 "$(grep -c "not whole; splitting again" "$work/err")"
# A folder holding a split without its record is refused, with the
# command that makes a new one.
mkdir -p "$work/old/parts" && cp "$work/swapped/parts/parts.tsv" "$work/old/parts/"
count "$example" --dir "$work/old" >/dev/null 2>"$work/err"
check "a split without a record: status 2, a new split named" "2:1" \
    "$?:$(grep -c "make a new one: board_splitter BOARD" "$work/err")"

# A board that differs from the counted one in a clue outside the split
# cells makes the same manifest: with the record gone, --resume with it
# splits again under another id and counts every part, never summing the
# first board's results. The same at depth 0 (a board that is one part).
awk 'NR == 9 { $4 = 3 } { print }' "$example" >"$work/one-more.txt"  # 535, not 946
for parts in 8 1; do
    d=$work/other-clue-$parts
    count "$example" --parts "$parts" --jobs 2 --dir "$d" >/dev/null 2>"$work/err"
    check "one clue more, --parts $parts: the first count" 0 $? "$work/err" "$d"
    rm "$d/parts/split.record"
    out=$(count "$work/one-more.txt" --dir "$d" --resume --jobs 2 2>"$work/err")
    check "one clue more, --parts $parts: its own total" "$(direct "$work/one-more.txt")" "$out" \
        "$work/err" "$d"
    check "one clue more, --parts $parts: every part counted again" "$(parts_of "$d")" \
        "$(counted_now "$work/err")" "$work/err"
done
# A folder of an earlier version (its record's version 1, results of three
# fields) is refused, with the command that starts a new run.
d=$work/old-version
count "$example" --parts 8 --jobs 2 --dir "$d" >/dev/null 2>"$work/err"
sed -i '1 s/^sudoku-split [0-9]*$/sudoku-split 1/' "$d/parts/split.record"
out=$(count "$example" --dir "$d" --resume 2>"$work/err")
check "an earlier version's folder: status 2, no total" "2:" "$?:$out" "$work/err"
check "an earlier version's folder: a new run named" 1 \
    "$(grep -c "made by another version of count-with-parallel .*start a new run in a new folder: count-with-parallel BOARD --dir NEWDIR" "$work/err")" "$work/err"
check_refusal "--status of an earlier version's folder" 2 "$d holds no whole split yet" --status "$d"
# A record whose id is no digest is no whole record: split again, and the
# results of the old id are not used.
d=$work/no-digest
count "$example" --parts 8 --jobs 2 --dir "$d" >/dev/null 2>"$work/err"
sed -i "s/^sha256 .*/sha256 $(printf 'g%.0s' {1..64})/" "$d/parts/split.record"
out=$(count "$example" --dir "$d" --resume 2>"$work/err")
check "a record whose id is no digest: split again, the total" "946 solutions found.:1" \
    "$out:$(grep -c "is not whole; splitting again" "$work/err")" "$work/err" "$d"
# A lock that cannot be written (a folder in its place).
d=$work/lock-folder
count "$example" --parts 8 --jobs 2 --dir "$d" >/dev/null 2>"$work/err"
rm "$d/lock" && mkdir "$d/lock"
check_refusal "a lock that cannot be written" 2 "$d/lock: a folder is there" "$example" --dir "$d" --resume

# --- Faults while counting, at a known point: the first job is held after
# 3 results, then its script, GNU parallel or the solver gets a signal.
stand_in_make "$work/bin" "$bin_dir"
export SUDOKU_BIN_DIR=$work/bin
# Whether PID ignores SIGINT (as the background jobs of a script do,
# unless they set their own handler).
ignores_int() {
    local key mask
    while read -r key mask; do
        [ "$key" != SigIgn: ] || return $(((0x$mask & 2) == 0))
    done <"/proc/$1/status"
    return 1
}
fault_case() {  # fault_case TARGET SIGNAL
    local name="$1 $2" d=$work/fault-$1-$2 status out pid
    stand_in_mode hold 3
    start_run "$work/out" "$work/err" "$progress" --parts 60 --jobs 2 --dir "$d"
    if ! stand_in_wait_held; then
        check "$name: the stand-in was held" yes no "$work/err" "$d"
        return
    fi
    case $1 in
        script) pid=$run_pid ;;
        parallel) pid=$(pgrep -P "$run_pid" -x parallel) ;;
        solver) pid=$stand_in_pid ;;
    esac
    # Each of them takes SIGINT: the script's is set to its default by
    # start_run, and GNU parallel and its jobs set their own.
    if [ "$2" = INT ]; then
        check "$name: the $1 takes SIGINT" no "$(ignores_int "$pid" && echo yes || echo no)"
    fi
    kill -"$2" "$pid"
    if [ "$1" = script ] && [ "$2" = KILL ]; then
        # Its GNU parallel and jobs live on and hold the folder.
        count "$progress" --dir "$d" --resume >/dev/null 2>"$work/err2"
        check "$name: a second run is refused while the orphans count" 7 $? "$work/err2"
        check "$name: the refusal names the run, gone" 1 \
            "$(grep -c "by pid $run_pid on .*which is gone" "$work/err2")"
        stand_in_release
    fi
    wait_run "$run_pid"
    status=$?
    if [ "$1:$2" = parallel:KILL ]; then
        # Its held job outlives it: the run says so, then the test stops it.
        check "$name: the jobs still running are named" 1 \
            "$(grep -c "jobs of this run are still running (they hold $d/lock); once they have ended, resume with" "$work/err")" \
            "$work/err"
        kill -9 "$stand_in_pid"
    fi
    # The script itself killed ends by the signal; else it says why, status 1.
    want=1
    [ "$1:$2" != script:KILL ] || want=137
    check "$name: no total, status $want" ":$want" "$(cat "$work/out"):$status" "$work/err" "$d"
    case $1:$2 in
        script:INT) check "$name: said to be interrupted" 1 \
            "$(grep -c "interrupted: [0-9]* of $(parts_of "$d") parts have no count; resume with:" "$work/err")" ;;
        solver:KILL) check "$name: the job's end is explained" 1 \
            "$(grep -c "job [0-9]* ended: killed by signal 9 (KILL)" "$work/err")" ;;
        parallel:KILL) check "$name: said so" 1 \
            "$(grep -c "GNU parallel ended: killed by signal 9 (KILL)" "$work/err")" ;;
    esac
    # What is left of the run ends before the stand-ins change mode.
    flock -w 60 "$d/lock" true
    check "$name: what is left of the run ended within 60 s" 0 $? "$d"
    stand_in_mode real
    check_resume "$name" "$d" "$progress"
}
for target in script parallel solver; do
    for signal in INT KILL; do
        fault_case "$target" "$signal"
    done
done

# A line of the queue edited before a job takes it (one empty cell given a
# value that keeps the board valid, the line's length kept): the part's
# name and the split's id are right, its values are not. No total, the
# part named; --resume counts it again.
d=$work/edited-queue
stand_in_mode hold 0
start_run "$work/out" "$work/err" "$progress" --parts 60 --jobs 1 --dir "$d"
if stand_in_wait_held; then
    queue=$d/logs/jobs.queue
    line=$(sed -n 2p "$queue")  # the first part line after the header
    name=${line%% *}
    edited=$(edit_a_cell "$bin_dir/batch_solver" "$line")
    check "an edited queue line: a valid edit found" yes "$([ -n "$edited" ] && echo yes)" "$queue"
    # The same length, so the queue's offsets still hold.
    sed -i "2 s/.*/$edited/" "$queue"
    stand_in_release
    wait_run "$run_pid"
    check "an edited queue line: no total, status 1" "1:" "$?:$(cat "$work/out")" "$work/err" "$d"
    check "an edited queue line: the part named" 1 \
        "$(grep -c "^  $name (a result of other values than the part's)$" "$work/err")" "$work/err"
    stand_in_mode real
    check_resume "an edited queue line" "$d" "$progress"
else
    check "an edited queue line: the stand-in was held" yes no "$work/err" "$d"
fi

# The record changed during a run: the split is checked again right before
# the sum, so no total. A record of another split is another board's (6);
# a record gone or cut short is no whole split (2).
record_case() {  # record_case NAME STATUS TEXT EDIT...
    local name=$1 want=$2 text=$3 d=$work/record-$RANDOM
    shift 3
    stand_in_mode hold 3
    start_run "$work/out" "$work/err" "$progress" --parts 60 --jobs 2 --dir "$d"
    if stand_in_wait_held; then
        record=$d/parts/split.record parts=$(parts_of "$d")
        eval "$*"
        stand_in_release
        wait_run "$run_pid"
        check "$name: no total, status $want" "$want:" "$?:$(cat "$work/out")" "$work/err" "$d"
        check "$name: said so" 1 "$(grep -cF -- "$text" "$work/err")" "$work/err"
    else
        check "$name: the stand-in was held" yes no "$work/err" "$d"
    fi
    stand_in_mode real
}
# (The EDIT is run by eval, with $record and $parts set.)
# shellcheck disable=SC2016
record_case "a record changed during the run" 6 "changed since" \
    'sed -i "s/^parts $parts\$/parts $((parts / 3))/" "$record"'
# shellcheck disable=SC2016
record_case "a record removed during the run" 2 "split.record: no whole record" 'rm "$record"'
# shellcheck disable=SC2016
record_case "a record cut short during the run" 2 "split.record: no whole record" \
    'truncate -s 100 "$record"'

# --status while a run holds the folder, and after.
d=$work/watched
# (6 of its 120 parts: a twentieth, from which the time left is measured;
# the job's first result line is its check part's.)
held=6
stand_in_mode hold "$((held + 1))"
start_run "$work/out" "$work/err" "$progress" --parts 60 --jobs 1 --per-job 1000 --dir "$d"
stand_in_wait_held
check "--status during a run: the stand-in was held" 0 $? "$work/err" "$d"
check "--status during a run" "$held of $(parts_of "$d") parts counted, 0 failed, $(($(parts_of "$d") - held)) pending" \
    "$(status_line "$d" | cut -d ';' -f 1)"
check "--status during a run: the time left, measured" 1 \
    "$(status_line "$d" | grep -cE ', about [0-9hms ]+ left$')"
count "$progress" --dir "$d" --resume >/dev/null 2>"$work/err2"
check "a second run while one counts: status 7, named alive" "7:1" \
    "$?:$(grep -c "by pid $run_pid on .*, which is alive" "$work/err2")"
kill -TERM "$run_pid"
wait_run "$run_pid"
check "--status after an interrupted run" "$held of $(parts_of "$d") parts counted, 0 failed, $(($(parts_of "$d") - held)) missing" \
    "$(status_line "$d" | cut -d ';' -f 1)"
stand_in_mode real
check_resume "SIGTERM" "$d" "$progress"

# --status before any part has ended: the time left is the estimate's,
# and none can be told without one.
for estimated in yes no; do
    d=$work/watched-$estimated
    # (With the estimate, the plain search's: the band engine's attempt
    # would count the board before the held job starts.)
    options=(--no-estimate) estimate_on=0
    [ "$estimated" = no ] || options=(--engine plain) estimate_on=1
    stand_in_mode hold 0
    ESTIMATED=$estimate_on start_run "$work/out" "$work/err" "$progress" --parts 60 --jobs 1 --dir "$d" "${options[@]}"
    stand_in_wait_held
    check "--status before a part ended, estimate $estimated: the stand-in was held" 0 $? "$work/err" "$d"
    # (The estimate ran before the jobs: its record is there.)
    line=$(status_line "$d")
    if [ "$estimated" = yes ]; then
        check "--status before a part ended: the time left by the estimate" 1 \
            "$(grep -cE '^0 of [0-9]+ parts counted, 0 failed, [0-9]+ pending; the run started [0-9ms ]+ ago, (about [0-9hms ]+ left by the estimate|longer than the estimate \([0-9hms ]+\))$' <<<"$line")" \
            "$work/err" "$d"
    else
        check "--status before a part ended, no estimate: no time left" 1 \
            "$(grep -cE '^0 of [0-9]+ parts counted, 0 failed, [0-9]+ pending; the run started [0-9ms ]+ ago$' <<<"$line")" \
            "$work/err" "$d"
    fi
    stand_in_release
    wait_run "$run_pid"
    check "--status before a part ended, estimate $estimated: then the total" \
        "0:$(direct "$progress")" "$?:$(cat "$work/out")" "$work/err" "$d"
    stand_in_mode real
done

# Stand-ins that misbehave: no total, a non-zero status, the parts named.
misbehave() {  # misbehave NAME MODE WANT_IN_ERR
    local d=$work/mis-$2
    stand_in_mode "$2" 2
    out=$(count "$example" --parts 20 --jobs 2 --dir "$d" 2>"$work/err")
    check "$1: no total, status 1" "1:" "$?:$out" "$work/err"
    check "$1: said so" yes "$(grep -q -- "$3" "$work/err" && echo yes)" "$work/err"
    stand_in_mode real
    check_resume "$1" "$d" "$example"
}
misbehave "a solver that prints nothing and exits 0" silent "^  part-.* (no result)$"
misbehave "a solver that fails after two parts" fail-after "job [0-9]* ended: status 7"
misbehave "a solver that reports failures" failed "^  part-.* (status 7)$"
# GNU parallel's --retries, given: a job that failed is tried again with
# its whole group, and the total is exact.
stand_in_mode fail-first
d=$work/retried
out=$(count "$example" --parts 20 --jobs 2 --dir "$d" -- --retries 2 2>"$work/err")
check "--retries: a job tried again, the total" "946 solutions found." "$out" "$work/err" "$d"
check "--retries: every job failed once, then ended well" \
    "$(($(wc -l <"$d/logs/joblog") - 1)) 0" \
    "$(find "$stand_in_dir/tried" -mindepth 1 | wc -l) $(awk -F '\t' 'NR > 1 && $7 != 0' "$d/logs/joblog" | wc -l)" \
    "$work/err" "$d"
stand_in_mode huge
out=$(count "$example" --parts 20 --jobs 2 --dir "$work/huge" 2>"$work/err")
check "a sum beyond 2^128 - 1: no total, status 1" "1:" "$?:$out" "$work/err"
check "a sum beyond 2^128 - 1: said so" 1 "$(grep -c "the total exceeds 340282366920938463463374607431768211455" "$work/err")"
stand_in_mode real

# A machine whose jobs count wrong (here, every count one too many on this
# machine). With the band engine, the check parts in its jobs' groups
# refuse the total, naming the check part and the host. With the plain
# search (no check parts), without --verify the total is wrong and nothing
# can tell; with it (100 parts by default) a recount here differs, the
# total is refused and the host named; --recount-host drops that host's
# results and counts its parts again.
stand_in_mode lie
out=$(count "$example" --parts 20 --jobs 2 --dir "$work/liar-band" 2>"$work/err")
check "a host that lies, the band engine: no total, status 1" "1:" "$?:$out" "$work/err"
check "a host that lies, the band engine: a check part and the host named" yes \
    "$(grep -qE "^count-with-parallel: check part check-[0-9]+: counted [0-9]+ on $(hostname), [0-9]+ by the plain search here$" "$work/err" && echo yes)" \
    "$work/err"
d=$work/liar
out=$(count "$example" --engine plain --parts 20 --jobs 2 --dir "$d" --verify 0 2>"$work/err")
check "a host that lies, --verify 0: a wrong total, undetected" \
    "$(($(parts_of "$d") + 946)) solutions found." "$out" "$work/err"
out=$(count "$example" --engine plain --dir "$d" --resume 2>"$work/err")
check "a host that lies, --verify: no total, status 1" "1:" "$?:$out" "$work/err"
check "a host that lies, --verify: the host named" yes \
    "$(grep -qE "^count-with-parallel: part-[0-9]+\.txt: counted [0-9]+ on $(hostname), recounted [0-9]+ here$" "$work/err" && echo yes)" \
    "$work/err"
check "a host that lies, --verify: the way out named" 1 \
    "$(grep -c "the total is refused (verified with seed [0-9]*); count those hosts' parts again: count-with-parallel BOARD --dir $d --resume --recount-host HOST" "$work/err")" \
    "$work/err"
stand_in_mode real
count "$example" --dir "$d" --recount-host "$(hostname)" >/dev/null 2>"$work/err"
check "--recount-host without --resume: status 2, said so" "2:1" \
    "$?:$(grep -c "^count-with-parallel: --recount-host needs --resume" "$work/err")" "$work/err"
out=$(count "$example" --engine plain --dir "$d" --resume --recount-host "$(hostname)" --jobs 2 2>"$work/err")
check "--recount-host: the exact total" "946 solutions found." "$out" "$work/err" "$d"
check "--recount-host: its results dropped, every part counted again" \
    "1:$(parts_of "$d")" \
    "$(grep -c "^count-with-parallel: $(cat "$d"/dropped/*.tsv | wc -l) results of $(hostname) dropped (kept in $d/dropped); its parts are counted again$" "$work/err"):$(counted_now "$work/err")" \
    "$work/err"
check "--recount-host: the dropped lines kept, each part's" "$(parts_of "$d")" \
    "$(cat "$d"/dropped/*.tsv | grep -c '^part-')"

# A full disk while counting (a small tmpfs in a mount namespace of its
# own; root only): no total; with space again, --resume.
if [ "$(id -u)" -eq 0 ] && mounts_choose 2>"$work/err"; then
    d=$work/full
    mkdir -p "$d"
    unshare --mount --propagation "$mounts_propagation" bash -c "$mounts_isolate"'
        mount -t tmpfs -o size=1m sudoku-test-full "$1" || exit 99
        bash "$2" "$3" --no-estimate --parts 1000 --jobs 2 --dir "$1/run" >/dev/null 2>"$4/full.err" || exit 98
        # The parts split; now fill the disk but for room for the jobs'"'"'
        # input and 40 KiB of results, and count.
        room=$(($(stat -c %s "$1/run/parts/parts.lines") + 40960))
        rm -rf "$1/run/results"/* && fallocate -l "$(($(df --output=avail -B1 "$1" | tail -n 1) - room))" "$1/filler"
        bash "$2" "$3" --no-estimate --dir "$1/run" --resume >"$4/full.out" 2>"$4/full.err"
        echo "status $?" >>"$4/full.out"
        rm "$1/filler"
        cp -a "$1/run" "$4/full-copy"' _ "$d" "$script" "$example" "$work"
    status=$?
    if [ "$status" -ge 98 ]; then
        check "a full disk: the tmpfs was made and split" yes no "$work/full.err"
    else
        check "a full disk: no total, status 1" "status 1" "$(cat "$work/full.out")" "$work/full.err" \
            "$work/full-copy"
        check "a full disk: the parts without a count are named" 1 \
            "$(grep -c "parts without a count:" "$work/full.err")"
        check_resume "a full disk" "$work/full-copy" "$example"
    fi
    check "a full disk: its tmpfs did not reach this machine" "" "$(mounts_own sudoku-test-full)"
elif [ "$(id -u)" -eq 0 ]; then
    echo "note: a full disk not tried: $(cat "$work/err")"
else
    echo "note: a full disk not tried: it needs root (a tmpfs in a mount namespace)"
fi

# A folder that cannot be written (a read-only tmpfs), and a disk too full
# for the jobs' input, in a mount namespace of their own (root only): each
# refused by name, without a total.
if [ "$(id -u)" -eq 0 ] && mounts_choose 2>"$work/err"; then
    d=$work/unwritable
    mkdir -p "$d/ro" "$d/nofit"
    unshare --mount --propagation "$mounts_propagation" bash -c "$mounts_isolate"'
        mount -t tmpfs -o size=1m sudoku-test-ro "$1/ro" &&
            mount -t tmpfs -o size=1m sudoku-test-nofit "$1/nofit" || exit 99
        # A split made beforehand, then the file system made read-only.
        "$5/board_splitter" --stream --parts 20 "$3" "$1/ro/split/parts" >/dev/null &&
            mount -o remount,ro "$1/ro" || exit 98
        bash "$2" "$3" --no-estimate --dir "$1/ro/new" >/dev/null 2>"$4/ro-new.err"
        echo "status $?" >>"$4/ro-new.err"
        bash "$2" "$3" --no-estimate --dir "$1/ro/split" >/dev/null 2>"$4/ro-split.err"
        echo "status $?" >>"$4/ro-split.err"
        # No --dir, from a folder that cannot be written: its folder cannot be made.
        (cd "$1/ro" && bash "$2" "$3" --no-estimate >/dev/null 2>"$4/ro-here.err"; echo "status $?" >>"$4/ro-here.err")
        # Split, then the disk filled: the jobs'"'"' input cannot be written.
        bash "$2" "$3" --no-estimate --parts 1000 --dir "$1/nofit/run" >/dev/null 2>"$4/nofit.err" || exit 97
        rm -f "$1/nofit/run/results"/* "$1/nofit/run/parts/parts.lines"
        fallocate -l "$(df --output=avail -B1 "$1/nofit" | tail -n 1)" "$1/nofit/filler"
        bash "$2" "$3" --no-estimate --dir "$1/nofit/run" --resume >"$4/nofit.out" 2>"$4/nofit.err"
        echo "status $?" >>"$4/nofit.err"' _ "$d" "$script" "$example" "$work" "$bin_dir"
    status=$?
    if [ "$status" -ge 97 ]; then
        check "folders that cannot be written: the tmpfs were made and split ($status)" yes no \
            "$work/nofit.err"
    else
        check "a read-only folder: status 2, named" "status 2:1" \
            "$(tail -n 1 "$work/ro-new.err"):$(grep -c "cannot make $d/ro/new" "$work/ro-new.err")" \
            "$work/ro-new.err"
        check "a read-only split: status 2, named" "status 2:1" \
            "$(tail -n 1 "$work/ro-split.err"):$(grep -c "cannot write in $d/ro/split" "$work/ro-split.err")" \
            "$work/ro-split.err"
        check "no --dir, in a folder that cannot be written: status 2, one refusal, nothing after" \
            "status 2:1:count-with-parallel: cannot make a folder here" \
            "$(tail -n 1 "$work/ro-here.err"):$(grep -c '^count-with-parallel:' "$work/ro-here.err"):$(tail -n 2 "$work/ro-here.err" | head -n 1)" \
            "$work/ro-here.err"
        # (It ends there: the last line before the status is its.)
        check "a disk too full for the jobs' input: status 1, named, no total" \
            "status 1:1:" \
            "$(tail -n 1 "$work/nofit.err"):$(tail -n 2 "$work/nofit.err" | head -n 1 |
                grep -cF "count-with-parallel: cannot write $d/nofit/run/logs/jobs.input"):$(cat "$work/nofit.out")" \
            "$work/nofit.err"
    fi
    check "folders that cannot be written: their tmpfs did not reach this machine" "" \
        "$(mounts_own sudoku-test-ro; mounts_own sudoku-test-nofit)"
fi

# --per-job, and options passed on to GNU parallel after --.
d=$work/per-job
out=$(count "$example" --parts 20 --jobs 2 --per-job 5 --dir "$d" -- --joblog "$work/extra.log" 2>"$work/err")
check "--per-job 5: the total" "946 solutions found." "$out" "$work/err" "$d"
check "--per-job 5, --joblog after --: one job per 5 parts" \
    "$((($(parts_of "$d") + 4) / 5))" "$(($(wc -l <"$work/extra.log") - 1))"

# With --sshlogin the lines pass through GNU parallel's master (":" is this
# machine, reached without ssh).
out=$(count "$example" --parts 20 --jobs 2 --dir "$work/sshlogin" -- --sshlogin 2/: 2>"$work/err")
check "--sshlogin: the total" "946 solutions found." "$out" "$work/err" "$work/sshlogin"

# Where the programs are found: SUDOKU_BIN_DIR, the script's own folder,
# ../../build beside it, then the PATH. A silent stand-in in the place that
# must not be used tells them apart.
unset SUDOKU_BIN_DIR
stand_in_mode silent
mkdir -p "$work/installed/bin" "$work/tree/counting/scripts" "$work/tree/build" "$work/path"
cp "$source_dir/counting/scripts/"*.sh "$work/installed/bin/"
cp "$source_dir/counting/scripts/"*.sh "$work/tree/counting/scripts/"
ln -s "$bin_dir/board_splitter" "$bin_dir/batch_solver" "$bin_dir/count_results" "$work/tree/build/"
ln -s "$work/bin/board_splitter" "$work/bin/batch_solver" "$work/bin/count_results" "$work/installed/bin/"
ln -s "$bin_dir/board_splitter" "$bin_dir/batch_solver" "$bin_dir/count_results" "$work/path/"
found_case() {  # found_case NAME PATH SUDOKU_BIN_DIR SCRIPT STATUS:OUTPUT
    local out status
    out=$(PATH=$2 SUDOKU_BIN_DIR=$3 bash "$4" "$example" --parts 8 --dir "$work/found-$RANDOM" \
        2>"$work/err")
    status=$?
    check "$1" "$5" "$status:$out" "$work/err"
}
installed=$work/installed/bin/count-with-parallel.sh tree=$work/tree/counting/scripts/count-with-parallel.sh
found_case "SUDOKU_BIN_DIR before the script's folder" "$work/path:$PATH" "$work/tree/build" \
    "$installed" "0:946 solutions found."
found_case "the script's folder before the PATH" "$work/path:$PATH" "" "$installed" "1:"
found_case "../../build before the PATH" "$work/bin:$PATH" "" "$tree" "0:946 solutions found."
rm "$work/tree/build/"*
found_case "then the PATH" "$work/path:$PATH" "" "$tree" "0:946 solutions found."
check "no board_estimate beside them: said, and counted" 1 \
    "$(grep -c '^count-with-parallel: no estimate: board_estimate not found beside ' "$work/err")" "$work/err"
found_case "no programs: status 4" /usr/bin:/bin "" "$tree" "4:"
check "no programs: named, and nothing more" \
    "count-with-parallel: batch_solver not found (set SUDOKU_BIN_DIR, or build the project)" \
    "$(cat "$work/err")" "$work/err"
export SUDOKU_BIN_DIR=$bin_dir

# --- Folder names that cd, mkdir or $(...) would read otherwise: "-" (cd's
# folder before), "-x" (an option), a trailing line end; each is a folder
# of that name in the current folder. An empty name is refused.
mkdir -p "$work/names"
for name in - -x $'tn\n'; do
    # (The script itself, not count: a name with a line end splits its
    # messages over two lines.)
    out=$(cd "$work/names" && OLDPWD= bash "$script" "$example" --no-estimate --parts 8 --jobs 2 --dir "$name" 2>"$work/err")
    check "--dir $(printf %q "$name"): the total" "946 solutions found." "$out" "$work/err"
    check "--dir $(printf %q "$name"): the folder of that name" "count-with-parallel" \
        "$(cat "$work/names/$name/engine" 2>&1)" "$work/err"
    line=$(cd "$work/names" && bash "$script" --status "$name" 2>"$work/err" | grep -v '^finished: ' | sed -n 1p)
    check "--status $(printf %q "$name")" "0:8 of 8 parts counted" "$?:${line%%, 0 failed*}" "$work/err"
done
check "no folder but those three" "$(printf '%s\n' - -x $'tn\n' | sort)" \
    "$(cd "$work/names" && printf '%s\n' * | sort)"
for option in --dir --status; do
    if [ "$option" = --dir ]; then
        count "$example" --dir '' >"$work/out" 2>"$work/err"
    else
        count --status '' >"$work/out" 2>"$work/err"
    fi
    check "$option '': status 2, said so" "2:1" \
        "$?:$(grep -c "^count-with-parallel: $option: the folder's name is empty$" "$work/err")" "$work/err"
done

# --- Refusals, a row each: NAME, STATUS, a text that standard error holds,
# then the arguments. None gives a total.
r=$work/refused
mkdir -p "$r/foreign" "$r/unsplit/parts" "$r/slurm-made" "$r/nosplit" "$r/no-results" \
    "$r/no-parallel" "$r/no-flock"
: >"$r/a-file"
: >"$r/foreign/notes"
echo count-with-slurm >"$r/slurm-made/engine"
echo count-with-parallel >"$r/nosplit/engine"
# A folder of programs without count_results; PATHs without GNU parallel
# and without flock.
ln -s "$bin_dir/batch_solver" "$bin_dir/board_splitter" "$r/no-results/"
for program in /usr/bin/* /usr/sbin/*; do
    [ "${program##*/}" = parallel ] || ln -sf "$program" "$r/no-parallel/"
    [ "${program##*/}" = flock ] || ln -sf "$program" "$r/no-flock/"
done
check_refusal "--resume without --dir" 2 "--resume needs --dir DIR of an earlier run" "$example" --resume
check_refusal "DIR a file" 2 "$r/a-file exists and is not a folder" "$example" --dir "$r/a-file"
check_refusal "a folder of other files" 2 "$r/foreign is not empty, and no count was started there" \
    "$example" --dir "$r/foreign"
check_refusal "--resume in a fresh folder" 2 "$r/fresh holds no count to resume" \
    "$example" --dir "$r/fresh" --resume
check_refusal "the other script's folder" 2 "$r/slurm-made was made by count-with-slurm; count it with count-with-slurm" \
    "$example" --dir "$r/slurm-made"
for option in --parts --jobs --per-job --memory --dir --status --recount-host --verify; do
    check_refusal "$option without its value" 2 "$option needs a value" "$example" "$option"
done
check_refusal "a second board" 2 "Usage: count-with-parallel BOARD" "$example" "$example"
check_refusal "BOARD with --status" 2 "Usage: count-with-parallel BOARD" "$example" --status "$work/none"
check_refusal "--status of a folder of other files" 2 "$r/foreign holds no count of count-with-parallel" \
    --status "$r/foreign"
check_refusal "--status of the other script's folder" 2 "$r/slurm-made holds no count of count-with-parallel" \
    --status "$r/slurm-made"
check_refusal "--status of a count without its split" 2 "$r/nosplit holds no whole split yet" \
    --status "$r/nosplit"
check_refusal "a number just past its bound" 2 "'1000000001' is not a number from 1 to 1000000000" \
    "$example" --jobs 1000000001 --dir "$r/x"
# Bash's arithmetic wraps at 2^64: this one would read as 5.
check_refusal "a number past 2^64" 2 "'18446744073709551621' is not a number from 1 to 1000000000" \
    "$example" --jobs 18446744073709551621 --dir "$r/x"
# (GNU parallel's master holds some four descriptors a job.)
out=$(ulimit -n 64 && count "$example" --jobs 17 --dir "$r/x" 2>"$work/err")
check "--jobs beyond a quarter of the open files: status 2, said so, no total" "2:1:" \
    "$?:$(grep -c -- "--jobs: 17 is more than this machine can run (at most 16: " "$work/err"):$out" \
    "$work/err"
check_refusal "an sshlogin file that cannot be read" 2 "the hosts could not all be reached through GNU parallel" \
    "$example" --dir "$r/ssh" -- --sshloginfile "$r/none"
PATH=$r/no-parallel check_refusal "no GNU parallel" 4 "GNU parallel not found (Debian package: parallel)" \
    "$example" --dir "$r/x"
PATH=$r/no-flock check_refusal "no flock" 4 "flock not found (Debian package: util-linux)" \
    "$example" --dir "$r/x"
SUDOKU_BIN_DIR=$r/no-results check_refusal "no count_results" 4 \
    "count_results not found beside $r/no-results/batch_solver" "$example" --dir "$r/x"
# A splitter that ends with status 0 but leaves no whole split (a broken
# install): the run stops there, the folder named (2), and counts nothing.
mkdir -p "$r/no-split-bin"
ln -s "$bin_dir/batch_solver" "$bin_dir/count_results" "$r/no-split-bin/"
printf '#!/bin/sh\nexit 0\n' >"$r/no-split-bin/board_splitter"
chmod +x "$r/no-split-bin/board_splitter"
SUDOKU_BIN_DIR=$r/no-split-bin check_refusal "a splitter that left no split" 2 \
    "$r/no-split/parts/split.record: no whole record of a split" "$example" --dir "$r/no-split" --no-estimate
# The check of the split before the sum: a board that cannot be read is
# the splitter's failure (3), not a board of another split (6).
check_refusal "--resume with a board that cannot be read" 3 "$r/none.txt: cannot open or read the file" \
    "$r/none.txt" --dir "$work/example.txt" --resume
check "the refusals made no folder" "" "$(ls -d "$r/x" "$r/fresh" "$r/ssh" "$work"/sudoku-count.* 2>/dev/null)"

# --- The command line, and zero parts.
out=$(count "$source_dir/tests/data/fanout_none.txt" --parts 20 --dir "$work/none" 2>"$work/err")
check "zero parts: a total of 0" "0 solutions found." "$out" "$work/err" "$work/none"
count 2>"$work/err"
check "no board: usage, status 2" "2:1" "$?:$(grep -c "^Usage: count-with-parallel BOARD" "$work/err")" "$work/err"
count "$example" --jobs zero --dir "$work/x" 2>"$work/err"
check "a bad number: status 2, its bound" "2:1" \
    "$?:$(grep -c "'zero' is not a number from 1 to 1000000000" "$work/err")"
count "$example" --parts 99999999999 --dir "$work/x" 2>"$work/err"
check "a number beyond its bound: status 2, its bound" "2:1" \
    "$?:$(grep -c "'99999999999' is not a number from 1 to 1000000000" "$work/err")"
out=$(count /nonexistent/board.txt --dir "$work/y" 2>&1)
check "a board that cannot be split: status 3" 3 $?
line=$(count --status "$work/none" 2>"$work/err")
check "--status without BOARD" $'0:finished: 0 solutions (counted by the jobs)\n0 of 0 parts counted, 0 failed, 0 missing' \
    "$?:${line%%;*}" "$work/err"
# The scripts' standard error holds their own lines (and those of the
# programs they run, each named), never the shell's (a syntax error, an
# unbound variable, a missing command).
check_own_lines '^(count-with-parallel: |  part-|  \.\.\. and [0-9]+ more$|[0-9]+ parts? of depth |Usage: count-with-parallel |       count-with-parallel --status)'
checks_end
