#!/usr/bin/env bash
# The check parts of a count by the band engine, end to end: an engine
# that counts wrong is refused, however it counts wrong (every count one
# too many; only counts below 10^6; the estimate's search, on a board it
# counts before any job), naming a check part and where it was counted;
# an honest run says what it checked; a finished folder keeps its end,
# whoever counted it; and --verify N still catches a lying host.
# Relies on: GNU parallel and flock.
# Usage: check_parts_test.sh SOURCE_DIR BIN_DIR
set -uo pipefail
source_dir=$1
real_bin=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/check.sh"
. "$here/stand-in.sh"
script=$source_dir/counting/scripts/count-with-parallel.sh
work=$(mktemp -d)
cleanup() {
    local pid fd
    # What a run left (GNU parallel, its jobs) holds its folder's lock on
    # descriptor 9: those are stopped too.
    for fd in /proc/[0-9]*/fd/9; do
        case $(readlink "$fd" 2>/dev/null) in
            "$work"/*) pid=${fd#/proc/}; kill -9 "${pid%%/*}" 2>/dev/null ;;
        esac
    done
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
stand_in_make "$work/bin" "$real_bin"
export SUDOKU_BIN_DIR=$work/bin
example=$source_dir/examples/example.txt        # 946: the estimate counts it
larger=$source_dir/bench/boards/one_value_long.txt  # 5002836: counted by a job
check_line='^count-with-parallel: check part check-[0-9]+: counted [0-9]+ on .+, [0-9]+ by the plain search here$'
checked_line='^count-with-parallel: [0-9]+ check parts? \(sub-boards of [0-9]+ to [0-9]+ solutions, seed [0-9]+\) counted by the band engine \(.+\) and by the plain search here \([0-9.]+ s\): all agree; a fault of the engine that shows only on counts above [0-9]+ cannot show here$'

count() { bash "$script" "$@"; }
first_status_line() { count --status "$1" 2>&1 | sed -n 1p; }

# --- An honest run: the total, what was checked, and the folder's end.
d=$work/honest
out=$(count "$larger" --no-estimate --parts 6 --jobs 2 --dir "$d" 2>"$work/err")
check "honest, by the jobs: the total" "5002836 solutions found." "$out" "$work/err" "$d"
check "honest, by the jobs: what was checked is said" 1 "$(grep -cE "$checked_line" "$work/err")" "$work/err"
check "honest, by the jobs: each job's group ends with a check part" 2 \
    "$(cat "$d"/results/*.tsv | grep -c '^check-[0-9]*'$'\t')" "$d"
check "honest, by the jobs: --status says the end first" \
    "finished: 5002836 solutions (counted by the jobs)" "$(first_status_line "$d")"
d=$work/honest-estimate
stand_in_estimate "$real_bin" honest
out=$(count "$example" --dir "$d" 2>"$work/err")
check "honest, by the estimate: the total" "946 solutions found." "$out" "$work/err" "$d"
check "honest, by the estimate: no job" 1 \
    "$(grep -c "counted exactly by the estimate's search before any job: no jobs" "$work/err")" "$work/err"
check "honest, by the estimate: what was checked is said" 1 "$(grep -cE "$checked_line" "$work/err")" "$work/err"
check "honest, by the estimate: --status says the end first" \
    "finished: 946 solutions (counted by the estimate's search)" "$(first_status_line "$d")"
ln -sf "$real_bin/board_estimate" "$work/bin/board_estimate"
# A resume of a finished folder: nothing to count, no new check part (the
# jobs' counts of the earlier ones are the evidence of their hosts), and
# the end kept again.
d=$work/honest
out=$(count "$larger" --no-estimate --dir "$d" --resume 2>"$work/err")
check "a resume with nothing to count: the total" "5002836 solutions found." "$out" "$work/err" "$d"
check "a resume with nothing to count: the earlier check parts checked again" 1 \
    "$(grep -cE "$checked_line" "$work/err")" "$work/err"
check "a resume with nothing to count: --status says the end first" \
    "finished: 5002836 solutions (counted by the jobs)" "$(first_status_line "$d")"

# --- Engines that count wrong: no total (status 1), a check part named
# with where it was counted, and no end kept.
refused() {  # refused NAME DIR ARGUMENTS...: the run's refusal checked
    local name=$1 dir=$2
    shift 2
    out=$(count "$@" --dir "$dir" 2>"$work/err")
    check "$name: no total, status 1" "1:" "$?:$out" "$work/err" "$dir"
    check "$name: a check part named" yes \
        "$(grep -qE "$check_line" "$work/err" && echo yes)" "$work/err"
    check "$name: no end kept" "no" "$([ -e "$dir/total" ] && echo yes || echo no)"
    check "$name: --status says no end" yes \
        "$(first_status_line "$dir" | grep -qv '^finished' && echo yes)"
}
stand_in_mode engine-lie
refused "an engine one too many on every count" "$work/lie-all" "$larger" --no-estimate --parts 6 --jobs 2
check "an engine one too many: named on this host" yes \
    "$(grep -qE "counted [0-9]+ on $(hostname), " "$work/err" && echo yes)" "$work/err"
stand_in_mode engine-lie-below 1000000
refused "an engine one too many below 10^6" "$work/lie-small" "$larger" --no-estimate --parts 1 --jobs 2
stand_in_mode real
stand_in_estimate "$real_bin" lying
refused "an estimate's search one too many" "$work/lie-estimate" "$example"
check "an estimate's search one too many: named as the estimate's" yes \
    "$(grep -qE "counted [0-9]+ on the estimate, " "$work/err" && echo yes)" "$work/err"
ln -sf "$real_bin/board_estimate" "$work/bin/board_estimate"

# --- A host that lies on the counts of its jobs, the plain search's run
# (no check parts): --verify 1 counts one part again here, and finish
# refuses the total with its own status.
d=$work/liar
stand_in_mode lie
out=$(count "$example" --no-estimate --engine plain --parts 20 --jobs 2 --dir "$d" --verify 1 2>"$work/err")
check "a lying host, --verify 1: no total, status 1" "1:" "$?:$out" "$work/err" "$d"
stand_in_mode real
id=$("$real_bin/count_results" plan "$d" | tr '\0' '\n' | sed -n 8p)
"$real_bin/count_results" finish "$d" --id "$id" --verify 1 --recount "$real_bin/batch_solver" \
    >/dev/null 2>"$work/err"
check "a lying host, --verify 1: finish's own status" 17 "$?" "$work/err"

checks_end
