#!/usr/bin/env bash
# Where the cost of spreading one board goes, without hosts: the board
# counted whole by one batch_solver of every thread here; its shards
# (board_splitter --engine band) by one such job, one after another, so
# that they share that job's tables; and the shards cut into H even groups,
# each group counted by a job of its own, the jobs one after another, so
# that each builds its own tables as a job on its own host would, but with
# the whole machine to itself. Each run's wall and CPU seconds (GNU time),
# their ratio to the whole board's, the second boundary's table entries
# that each job kept (--stats), and its total, which must be the one job's.
#
# Usage: bench/shard_costs.sh BIN_DIR BOARD [SHARDS [GROUPS]]   (8 and 2 by default)
set -uo pipefail
bin_dir=$(cd "$1" && pwd)
board=$2
shards=${3:-8}
groups=${4:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME INPUT...: batch_solver --stats over INPUT (a board, or part lines
# on standard input with -), its figures kept under NAME.
run() {
    local name=$1
    shift
    if [ "$1" = - ]; then
        /usr/bin/time -f '%e %U %S' -o "$work/$name.time" "$bin_dir/batch_solver" --threads 0 --stats \
            <"$2" >"$work/$name.out" 2>"$work/$name.err"
    else
        /usr/bin/time -f '%e %U %S' -o "$work/$name.time" "$bin_dir/batch_solver" --threads 0 --stats \
            -- "$1" >"$work/$name.out" 2>"$work/$name.err"
    fi || { echo "shard_costs: batch_solver failed on $name:" >&2; tail -n 5 "$work/$name.err" >&2; exit 1; }
}
# The second boundary's entries of a job: its last --stats line's.
entries() { grep -o 'table entries [0-9]* + [0-9]*' "$work/$1.err" | tail -n 1 | awk '{ print $5 }'; }
total() { awk -F '\t' '{ printf "%s+", $2 } END { print 0 }' "$@" | bc; }

"$bin_dir/board_splitter" --stream --parts "$shards" --engine band -- "$board" "$work/split" \
    >/dev/null 2>"$work/split.err" || { cat "$work/split.err" >&2; exit 1; }
lines=$work/split/parts.lines
run whole "$board"
run shards - "$lines"
per=$(( ($(wc -l <"$lines") + groups - 1) / groups ))
mkdir "$work/groups"
split -l "$per" -d "$lines" "$work/groups/"
for group in "$work"/groups/*; do
    run "group-${group##*/}" - "$group"
done

echo "board: $board ($shards shards, $groups groups; $(nproc) CPUs here)"
printf '%-26s %8s %7s %9s %7s %13s %s\n' run 'wall s' /whole 'CPU s' /whole 'entries' total
read -r whole_wall whole_user whole_sys <"$work/whole.time"
whole_cpu=$(echo "$whole_user + $whole_sys" | bc)
row() {  # row LABEL WALL CPU ENTRIES TOTAL
    printf '%-26s %8.1f %7.2f %9.1f %7.2f %13s %s\n' "$1" "$2" "$(echo "$2 / $whole_wall" | bc -l)" \
        "$3" "$(echo "$3 / $whole_cpu" | bc -l)" "$4" "$5"
}
row "one job, the board" "$whole_wall" "$whole_cpu" "$(entries whole)" "$(total "$work/whole.out")"
read -r w u s <"$work/shards.time"
row "one job, $shards shards" "$w" "$(echo "$u + $s" | bc)" "$(entries shards)" "$(total "$work/shards.out")"
sum_wall=0 sum_cpu=0 sum_entries=0
for group in "$work"/groups/*; do
    name=group-${group##*/}
    read -r w u s <"$work/$name.time"
    sum_wall=$(echo "$sum_wall + $w" | bc) sum_cpu=$(echo "$sum_cpu + $u + $s" | bc)
    sum_entries=$((sum_entries + $(entries "$name")))
    row "  a job of group ${name#group-}" "$w" "$(echo "$u + $s" | bc)" "$(entries "$name")" "$(total "$work/$name.out")"
done
row "$groups jobs, one after another" "$sum_wall" "$sum_cpu" "$sum_entries" \
    "$(cat "$work"/group-*.out | total)"
