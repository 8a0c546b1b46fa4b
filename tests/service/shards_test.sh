#!/usr/bin/env bash
# count-with-parallel with the band engine and --parts N on a board whose
# first band has many states: the parts are N shards of those states (a
# split record of version 4, each part line "@band:V:L:s/S"), their total
# is serial_solver's, --verify recounts shards with the engine alone; a job
# killed once it has passed its check part's result on (the stand-in held,
# told by its FIFO, then killed by its pid) leaves a folder that --resume finishes,
# counting only the shards without a count; --recount-host drops this
# host's results and counts every shard again.
# Relies on: GNU parallel and flock.
# Usage: shards_test.sh SOURCE_DIR BIN_DIR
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
    stand_in_release
    started_stop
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
# 17135136 completions; its first band (the engine's first) has thousands
# of states, some seconds of the plain search, a second of the engine.
board=$source_dir/bench/boards/minute_long.txt
total="$("$real_bin/serial_solver" "$board" | tail -n 1)"
version=$(sed -n 's/^inline constexpr std::int32_t BAND_STATE_VERSION = \([0-9]*\);$/\1/p' \
    "$source_dir/counting/shared/state_version.h")

count() { run_kept "$script" --no-estimate "$@"; }
# The K of the last "counting K of N parts" in FILE.
counted_now() { sed -n 's/^count-with-parallel: counting \([0-9]*\) of .*/\1/p' "$1" | tail -n 1; }
# The shards of DIR that have a result line.
shards_counted() { cat "$1"/results/*.tsv 2>/dev/null | cut -f 1 | grep -c '^part-' ; }
# The split of DIR is one of S shards, each line of the state version.
check_shards() {  # check_shards NAME DIR S
    local lines
    check "$1: a split into shards" "sudoku-split 4" "$(head -n 1 "$2/parts/split.record")" \
        "$2/parts/split.record"
    check "$1: $3 shards of state version $version" "1:1" \
        "$(grep -c "^states $version\$" "$2/parts/split.record"):$(grep -c "^shards $3\$" "$2/parts/split.record")" \
        "$2/parts/split.record"
    lines=$(awk -v s="$3" -v v="$version" \
        '$2 ~ "^@band:" v ":[0-9]+:" NR - 1 "/" s "$" { n++ } END { print n + 0 }' \
        "$2/parts/parts.lines")
    check "$1: each part line the shard of its place" "$3" "$lines" "$2/parts/parts.lines"
}

# --- Seven shards, counted and verified by the engine.
d=$work/seven
out=$(count "$board" --parts 7 --jobs 2 --verify 3 --dir "$d" 2>"$work/err")
check "7 shards: the total" "$total" "$out" "$work/err" "$d"
check_shards "7 shards" "$d" 7
check "7 shards: each counted" 7 "$(shards_counted "$d")" "$d"
check "7 shards: verified by the engine alone" 1 \
    "$(grep -c "^count-with-parallel: 3 parts counted again here (seed [0-9]*): all agree; none with the plain search, which counts no shard" "$work/err")" \
    "$work/err"

# --- A job killed once it has passed its group's first line on (its check
# part), before any of its shards: no total; --resume counts only the
# shards without a count.
d=$work/killed
stand_in_mode hold 1
perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' bash "$script" --no-estimate "$board" --parts 7 \
    --jobs 2 --dir "$d" >"$work/out" 2>"$work/err" &
run_pid=$!
started_add "$run_pid"
if stand_in_wait_held; then
    kill -9 "$stand_in_pid"
    wait_bounded 300 "$run_pid"
    status=$?
    check "a killed job: no total, status 1" ":1" "$(cat "$work/out"):$status" "$work/err" "$d"
    check "a killed job: its end explained" 1 \
        "$(grep -c "job [0-9]* ended: killed by signal 9 (KILL)" "$work/err")" "$work/err"
    flock -w 60 "$d/lock" true
    check "a killed job: what is left of the run ended within 60 s" 0 $? "$d"
    stand_in_mode real
    before=$(shards_counted "$d")
    check "a killed job: some shard without a count" yes "$([ "$before" -lt 7 ] && echo yes)" "$d"
    out=$(count "$board" --dir "$d" --resume --jobs 2 2>"$work/err")
    check "a killed job, resumed: the total" "$total" "$out" "$work/err" "$d"
    check "a killed job, resumed: only the shards without a count" "$((7 - before))" \
        "$(counted_now "$work/err")" "$work/err"
    check_shards "a killed job, resumed" "$d" 7
else
    check "a killed job: the stand-in was held" yes no "$work/err" "$d"
    stand_in_mode real
fi

# --- --recount-host: this host's results dropped, every shard counted
# again, the total the same.
d=$work/seven
out=$(count "$board" --dir "$d" --resume --recount-host "$(hostname)" --jobs 2 2>"$work/err")
check "--recount-host: the total" "$total" "$out" "$work/err" "$d"
check "--recount-host: every shard counted again" 7 "$(counted_now "$work/err")" "$work/err"
check "--recount-host: the dropped shards' lines kept" 7 \
    "$(cat "$d"/dropped/*.tsv | grep -c '^part-')" "$d"

checks_end
