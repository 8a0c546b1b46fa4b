#!/usr/bin/env bash
# A run folder that cannot be turned against its user, tried as a hostile
# user would: a symbolic link planted at every path a run writes, a folder
# that others can write, --recount-host with a host that counted nothing,
# forged results that outvote the true ones, a process that only has the
# lock open and one that holds its flock, a board read from a pipe, and a
# loop of links among the results. Every case ends with serial_solver's
# total, or with the documented status and the words that name the fault;
# no file outside the folder changes.
# Relies on: GNU parallel and flock; root for the cases of another owner
# (left out, with a note, for other users).
# Usage: run_folder_test.sh SOURCE_DIR BIN_DIR
set -uo pipefail
source_dir=$1
bin_dir=$(cd "$2" && pwd)
export SUDOKU_BIN_DIR=$bin_dir
here=$(cd "$(dirname "$0")" && pwd)
. "$here/check.sh"
script=$source_dir/counting/scripts/count-with-parallel.sh
work=$(mktemp -d)
cleanup() {
    started_stop
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
example=$source_dir/examples/example.txt
total=$("$bin_dir/serial_solver" "$example" | tail -n 1)

# (Without the estimate, whose exact attempt counts the small boards here
# before any job starts; count_estimated runs it.)
count() { run_kept "$script" --no-estimate "$@"; }
count_estimated() { run_kept "$script" "$@"; }
# A whole run of the example in DIR, to plant things in before a resume.
made_run() {  # made_run DIR
    count "$example" --parts 40 --jobs 2 --dir "$1" >/dev/null 2>"$work/made.err"
    check "a run made in ${1##*/}" 0 $? "$work/made.err" "$1"
}
victim=$work/victim
precious="precious, not the run's"

# --- A link planted at each path the run writes, then a resume (with
# --verify, so that every file of the sum is made): the file the link leads
# to stays as it was, and the run either writes its own file in the link's
# place (and gives the total) or refuses, naming the path.
planted=(engine lock estimate logs/jobs.input logs/jobs.queue logs/jobs.sizes
         logs/joblog logs/estimate.err logs/verify.lines logs/verify.plain logs/verify.tsv
         logs/programs)
made_run "$work/base"
for path in "${planted[@]}"; do
    d=$work/link-${path//\//-}
    cp -a "$work/base" "$d"
    # (No results: the resume counts every part again, and so writes
    # every file of a run.)
    rm -f "$d"/results/*.tsv
    printf '%s\n' "$precious" >"$victim"
    rm -f "$d/$path"
    ln -s "$victim" "$d/$path"
    # (The estimate's own files with the estimate on, the plain search's: the
    # band engine's attempt would count the board before any job.)
    case $path in
        estimate | logs/estimate.err)
            out=$(count_estimated "$example" --engine plain --dir "$d" --resume --jobs 2 --verify 40 2>"$work/err") ;;
        *) out=$(count "$example" --dir "$d" --resume --jobs 2 --verify 40 2>"$work/err") ;;
    esac
    status=$?
    check "a link at $path: the file it leads to is unchanged" "$precious" "$(cat "$victim")" "$work/err"
    if [ "$status" -eq 0 ]; then
        check "a link at $path: the total" "$total" "$out" "$work/err" "$d"
        check "a link at $path: the run's own file in its place" "no link" \
            "$([ -L "$d/$path" ] && echo link || echo no link)"
    else
        check "a link at $path: refused with status 2, naming it" "2:1:" \
            "$status:$(grep -c -F -- "$d/$path" "$work/err"):$out" "$work/err"
    fi
done
# The results file of a new run, whose name is its start and pid, is made
# with O_EXCL by the shell under set -C: a link there cannot be followed. A
# link to a results file elsewhere is refused as a results file, status 2
# as every file planted in the folder.
d=$work/link-results
cp -a "$work/base" "$d"
cp "$d"/results/*.tsv "$work/elsewhere.tsv"
ln -s "$work/elsewhere.tsv" "$d/results/planted.tsv"
out=$(count "$example" --dir "$d" --resume --jobs 2 2>"$work/err")
check "a link among the results: refused, naming it" "2:1:" \
    "$?:$(grep -c "$d/results/planted.tsv: a symbolic link, not a results file" "$work/err"):$out" "$work/err"
rm "$d/results/planted.tsv"
ln -s loop.tsv "$d/results/loop.tsv"
out=$(count "$example" --dir "$d" --resume --jobs 2 2>"$work/err")
check "a loop of links among the results: refused, naming it" "2:1:" \
    "$?:$(grep -c "$d/results/loop.tsv: a symbolic link" "$work/err"):$out" "$work/err"

# --- What is planted where the run reads a file or keeps one of its own,
# each a row of a copy of a finished folder: a second name (hard link) of
# a file outside, a FIFO, a character device (/dev/zero's numbers: root
# only, the row is left out otherwise), a symbolic link; then a resume
# (with --recount-host: the results of this host dropped), a --status, or
# a first run over a split made beforehand. Each ends within seconds (the
# timeout only bounds a hang) in a refusal, status 2, whose line names the
# path and what is there; the file outside and the folder are as they were
# (the lock and the logs of a run that got as far as the drop excepted).
# A results file cut short while it is read cannot be planted on time
# here: the reader's text is its own copy, never a map of the file
# (tests/regular_file_test.cpp cuts one short after it was read).
results_name=$(cd "$work/base/results" && ls -- *.tsv | head -n 1)
# state DIR PATH...: the entries of the PATHs of DIR, with their types, and
# the checksums of their regular files (FIFOs and devices are never read).
state() {
    local dir=$1
    shift
    (cd "$dir" && find "$@" -printf '%y %p\n' | sort && find "$@" -type f -exec sha256sum {} + | sort)
}
planted_rows=(
    "lock:hardlink:resume" "lock:hardlink:status"
    "dropped/RESULTS:hardlink:recount" "dropped/RESULTS:symlink:recount"
    "results/RESULTS:hardlink:resume"
    "engine:hardlink:resume" "engine:fifo:status"
    "checks:hardlink:resume" "total:hardlink:status"
)
for file in estimate checks total parts/split.record parts/parts.tsv results/RESULTS; do
    planted_rows+=("$file:fifo:resume" "$file:fifo:status" "$file:device:resume" "$file:device:status")
done
planted_rows+=("parts/split.record:fifo:split" "parts/parts.tsv:fifo:split" "parts/split.record:device:split")
for row in "${planted_rows[@]}"; do
    IFS=: read -r path kind mode <<<"$row"
    path=${path/RESULTS/$results_name}
    name="$kind at $path, $mode"
    if [ "$kind" = device ] && [ "$(id -u)" -ne 0 ]; then
        echo "note: $name: a device node needs root; left out"
        continue
    fi
    d=$work/planted-$kind-${path//\//-}-$mode
    if [ "$mode" = split ]; then
        mkdir "$d"
        cp -a "$work/base/parts" "$d/"
    else
        cp -a "$work/base" "$d"
    fi
    [ "${path%%/*}" != dropped ] || mkdir "$d/dropped"
    outside=$d.outside
    printf '%s\n' "$precious" >"$outside"
    [ "${path%%/*}" != dropped ] || cp "$d/results/$results_name" "$outside"
    rm -f "$d/$path"
    case $kind in
        hardlink) ln "$outside" "$d/$path"; words="a file with 2 links" ;;
        symlink) ln -s "$outside" "$d/$path"; words="a symbolic link" ;;
        fifo) mkfifo "$d/$path"; words="a FIFO" ;;
        device) mknod "$d/$path" c 1 5; words="a character device" ;;
    esac
    # (A run that got as far as the drop holds the lock and has made its
    # logs: only the data is compared then.)
    kept=(.)
    [ "$mode" != recount ] || kept=(parts results dropped)
    before=$(state "$d" "${kept[@]}")
    outside_before=$(sha256sum <"$outside")
    case $mode in
        resume) arguments=("$example" --no-estimate --dir "$d" --resume --jobs 2) ;;
        recount) arguments=("$example" --no-estimate --dir "$d" --resume --jobs 2 --recount-host "$(hostname)") ;;
        status) arguments=(--status "$d") ;;
        split) arguments=("$example" --no-estimate --dir "$d" --jobs 2) ;;
    esac
    out=$(timeout -k 5 60 bash "$script" "${arguments[@]}" 2>"$work/err")
    status=$?
    check "$name: refused, status 2, its line naming the path and what is there" "2:yes:" \
        "$status:$(grep -F -- "$d/$path" "$work/err" | grep -q -F -- "$words" && echo yes):$out" "$work/err"
    check "$name: the file outside unchanged" "$outside_before" "$(sha256sum <"$outside")"
    check "$name: the folder unchanged" "$before" "$(state "$d" "${kept[@]}")" "$work/err"
done

# --- A symbolic link at one of the run's folders, dangling or not, is
# refused by name, what it leads to said once, as readlink gives it.
for target in "$work/nowhere" "$work/base/results"; do
    d=$work/folder-link-${target##*/}
    cp -a "$work/base" "$d"
    ln -s "$target" "$d/dropped"
    out=$(count "$example" --dir "$d" --resume --jobs 2 2>"$work/err")
    check "a symbolic link at dropped/ to ${target##*/}: refused, naming it and where it leads" "2:1:" \
        "$?:$(grep -c -F -x -- "count-with-parallel: $d/dropped is a symbolic link (owner $(id -un), to $target); a run folder and its folders must be the folders themselves" "$work/err"):$out" \
        "$work/err"
done

# --- A folder above the run folder that others can write without the
# sticky bit (whoever can write it could put a folder in the run folder's
# place) is refused before anything in the run folder is read or made,
# naming it and its mode, whether DIR names it or reaches it through a
# symbolic link; a sticky one (as /tmp is) is fine.
mkdir -p "$work/open" "$work/sticky"
chmod 0777 "$work/open"
chmod 1777 "$work/sticky"
ln -s open "$work/via"
cp -a "$work/base" "$work/open/run"
cp -a "$work/base" "$work/sticky/run"
before=$(state "$work/open" .)
for dir_name in "$work/open/run" "$work/via/run" "$work/open/new/run"; do
    out=$(count "$example" --dir "$dir_name" --resume --jobs 2 2>"$work/err")
    check "a parent others can write ($dir_name): refused, naming it and its mode" "2:1:" \
        "$?:$(grep -c -F -- "$work/open, a folder above $dir_name, can be written by others and is not sticky (mode 777)" "$work/err"):$out" \
        "$work/err"
done
out=$(count --status "$work/open/run" 2>"$work/err")
check "a parent others can write: --status refused" "2:1" \
    "$?:$(grep -c -F -- "$work/open, a folder above" "$work/err")" "$work/err"
check "a parent others can write: nothing in it made or changed" "$before" "$(state "$work/open" .)"
out=$(count "$example" --dir "$work/sticky/run" --resume --jobs 2 2>"$work/err")
check "a sticky parent others can write: the total" "$total" "$out" "$work/err" "$work/sticky/run"

# --- The board_estimate record: a FIFO, a device node (as root, made in
# this test's folder) and a link are left as they are, status 7 (a
# writer that follows them would block on the FIFO: the bound is the
# test's timeout).
mkfifo "$work/record.fifo"
ln -s "$victim" "$work/record.link"
kinds=("record.fifo:a FIFO" "record.link:a symbolic link")
if [ "$(id -u)" -eq 0 ]; then
    mknod "$work/record.device" c 1 3
    kinds+=("record.device:a character device")
fi
for kind in "${kinds[@]}"; do
    file=$work/${kind%%:*}
    printf '%s\n' "$precious" >"$victim"
    before=$(stat -c %F "$file")
    timeout 60 "$bin_dir/board_estimate" --seconds 0.05 --record "$file" "$example" >/dev/null 2>"$work/err"
    check "board_estimate --record at ${kind#*:}: status 7, said so" "7:1" \
        "$?:$(grep -c "$file: cannot be written: ${kind#*:} is there" "$work/err")" "$work/err"
    check "board_estimate --record at ${kind#*:}: left as it was" "$before:$precious" \
        "$(stat -c %F "$file"):$(cat "$victim")"
done

# --- A folder that others can write is refused before anything in it is
# read: its files are as they were, and the message names the folder, its
# owner and its mode.
for sub in "" /results /logs /parts; do
    d=$work/shared${sub//\//-}
    cp -a "$work/base" "$d"
    chmod o+w "$d$sub"
    before=$(cd "$d" && find . -type f -exec sha256sum {} + | sort)
    out=$(count "$example" --dir "$d" --resume --jobs 2 2>"$work/err")
    check "a folder others can write ($d$sub): refused" "2:1:" \
        "$?:$(grep -c -F "$d$sub can be written by others (owner $(id -un), mode 7" "$work/err"):$out" \
        "$work/err"
    check "a folder others can write ($d$sub): nothing in it changed" "$before" \
        "$(cd "$d" && find . -type f -exec sha256sum {} + | sort)"
    out=$(count --status "$d" 2>"$work/err")
    check "a folder others can write ($d$sub): --status refused" "2:1" \
        "$?:$(grep -c -F "can be written by others" "$work/err")" "$work/err"
done
if [ "$(id -u)" -eq 0 ]; then
    d=$work/other-owner
    cp -a "$work/base" "$d"
    chown nobody "$d/results"
    out=$(count "$example" --dir "$d" --resume --jobs 2 2>"$work/err")
    check "a folder of another owner: refused, naming the owner" "2:1:" \
        "$?:$(grep -c -F "$d/results can be written by others (owner nobody" "$work/err"):$out" "$work/err"
else
    echo "note: the case of a folder of another owner needs root; left out"
fi

# --- --recount-host: a host that counted nothing, an empty name and a tab
# are refused, each with its reason; the results stay.
d=$work/hosts
cp -a "$work/base" "$d"
for row in "nosuch:counted none of the parts" ":the host's name is empty" \
    $'a\tb:holds no tab or line end'; do
    host=${row%%:*}
    out=$(count "$example" --dir "$d" --resume --recount-host "$host" 2>"$work/err")
    check "--recount-host '$host': refused" "2:1:" "$?:$(grep -c -F "${row#*:}" "$work/err"):$out" "$work/err"
done
check "--recount-host refused: no result dropped" "0" "$(cat "$d"/dropped/* 2>/dev/null | wc -l)"

# --- Forged results that outvote the true ones, from hosts that counted no
# check part: the refused total names both. With the plain search (no
# check parts), --verify names every host that gave the count that stands,
# not the one the first line came from.
d=$work/liars
cp -a "$work/base" "$d"
line=$(awk -F '\t' '$1 ~ /^part-/ && $2 > 0 { print; exit }' "$d"/results/*.tsv)
part=${line%%$'\t'*}
forged() { awk -F '\t' -v OFS='\t' -v host="$1" '{ $2 = $2 + 1; $5 = host; print }' <<<"$line"; }
{ forged liar1; forged liar2; } >>"$(ls "$d"/results/*.tsv | head -n 1)"
out=$(count "$example" --dir "$d" --resume --jobs 2 2>"$work/err")
check "outvoted by two liars: no total, both named" "1:1:" \
    "$?:$(grep -c "no check part was counted on liar1, liar2, whose counts of parts are then unchecked" "$work/err"):$out" \
    "$work/err"
d=$work/plain-liars
out=$(count "$example" --engine plain --parts 40 --jobs 2 --dir "$d" 2>"$work/err")
check "the plain search's count: the total" "$total" "$out" "$work/err"
line=$(awk -F '\t' '$2 > 0 { print; exit }' "$d"/results/*.tsv)
part=${line%%$'\t'*}
{ forged liar1; forged liar2; } >>"$(ls "$d"/results/*.tsv | head -n 1)"
out=$(count "$example" --engine plain --dir "$d" --resume --jobs 2 --verify 100000 2>"$work/err")
check "outvoted by two liars, the plain search: no total, both named" "1:1:" \
    "$?:$(grep -c "$part: counted [0-9]* on liar1, liar2, recounted" "$work/err"):$out" "$work/err"

# --- The lock: a process that only has it open holds nothing, and the run
# goes on; a process that holds its flock (a job's child, its script gone)
# refuses the run, which names the run that the lock records.
fifo=$work/ready
mkfifo "$fifo" "$work/never"
d=$work/lock-open
cp -a "$work/base" "$d"
rm -f "$d"/results/*.tsv
(exec 8<"$d/lock"; echo ready >"$fifo"; exec cat "$work/never") &
opener=$!
started_add "$opener"
read -r _ <"$fifo"
out=$(count "$example" --dir "$d" --resume --jobs 2 2>"$work/err")
check "the lock only open in another process: the total" "$total" "$out" "$work/err" "$d"
kill "$opener" 2>/dev/null
d=$work/lock-held
cp -a "$work/base" "$d"
(exec 9>>"$d/lock"; flock 9; echo ready >"$fifo"; exec cat "$work/never") &
holder=$!
started_add "$holder"
read -r _ <"$fifo"
out=$(count "$example" --dir "$d" --resume --jobs 2 2>"$work/err")
# (The lock itself tells that it is held; the run it names is the one its
# record names, gone, whose survivors hold it.)
check "the lock held by a survivor: refused, naming the run, gone" "7:1:" \
    "$?:$(grep -c "$d is in use by the run started .* which is gone: what it started (GNU parallel, its jobs) still holds the folder$" "$work/err"):$out" \
    "$work/err"
kill "$holder" 2>/dev/null

# --- A board read from a pipe is counted exactly (and checked before the
# sum against the copy the run kept).
out=$(count <(cat "$example") --parts 40 --jobs 2 --dir "$work/piped" 2>"$work/err")
check "a board through a pipe: the total" "$total" "$out" "$work/err" "$work/piped"

# --- Which programs counted: named by path and digest in the log, and by
# --status.
check "--status names batch_solver and its digest" \
    "program batch_solver: $bin_dir/batch_solver (SHA-256 $(sha256sum "$bin_dir/batch_solver" | cut -d ' ' -f 1))" \
    "$(count --status "$work/base" 2>/dev/null | grep '^program batch_solver')"

# --- The estimate runs before the jobs; a board its search counts exactly
# needs no job. With the band engine its count stands once its counts of
# the check parts agree with the plain search's; with the plain search,
# --verify counts it again here.
# (A board of one open cell: its search ends at once, under a sanitizer too.)
fanout=$source_dir/tests/data/single_open.txt
out=$(count_estimated "$fanout" --parts 40 --jobs 2 --dir "$work/exact" 2>"$work/err")
check "counted by the estimate: its total, no job" "$("$bin_dir/serial_solver" "$fanout" | tail -n 1):1:0" \
    "$out:$(grep -c "counted exactly by the estimate" "$work/err"):$(cat "$work/exact"/results/*.tsv 2>/dev/null | wc -l)" \
    "$work/err" "$work/exact"
check "counted by the estimate: its check parts counted by both searches" 1 \
    "$(grep -cE '^count-with-parallel: [0-9]+ check parts? \(.*\) counted by the band engine \(the estimate\) and by the plain search here' "$work/err")" \
    "$work/err"
out=$(count_estimated "$fanout" --engine plain --parts 40 --jobs 2 --dir "$work/exact-plain" 2>"$work/err")
check "counted by the estimate's plain search: recounted with the plain search (--verify)" 1 \
    "$(grep -c '^count-with-parallel: recounted with the plain search here: 1, the same$' "$work/err")" "$work/err"
# A plain search that counts one more: the estimate's count is refused.
mkdir "$work/lying-plain"
for program in count_results board_estimate serial_solver board_splitter; do
    ln -s "$bin_dir/$program" "$work/lying-plain/"
done
cat >"$work/lying-plain/batch_solver" <<END
#!/usr/bin/env bash
[ "\$1 \$2" = "--engine plain" ] || exec "$bin_dir/batch_solver" "\$@"
"$bin_dir/batch_solver" "\$@" | awk -F '\t' -v OFS='\t' '{ \$NF = \$NF + 1; print }'
END
chmod +x "$work/lying-plain/batch_solver"
out=$(SUDOKU_BIN_DIR=$work/lying-plain count_estimated "$fanout" --engine plain --parts 40 --jobs 2 --dir "$work/lied" 2>"$work/err")
status=$?
check "counted by the estimate, the plain search differs: no total, status 1, said" "1::1" \
    "$status:$out:$(grep -c '^count-with-parallel: the estimate counted 1 solution, the plain search 2 here: no total$' "$work/err")" \
    "$work/err" "$work/lied"

# --- An estimate that fails outside the board's own statuses (2 to 5) is
# said, and the count goes on.
mkdir "$work/failing-estimate"
for program in batch_solver count_results board_splitter; do
    ln -s "$bin_dir/$program" "$work/failing-estimate/"
done
printf '#!/bin/sh\necho "board_estimate: the test says no" >&2\nexit 7\n' >"$work/failing-estimate/board_estimate"
chmod +x "$work/failing-estimate/board_estimate"
out=$(SUDOKU_BIN_DIR=$work/failing-estimate count_estimated "$example" --parts 40 --jobs 2 --dir "$work/no-estimate" 2>"$work/err")
check "an estimate that fails (status 7): said, its words, and the total" "$total:1:1" \
    "$out:$(grep -c '^count-with-parallel: no estimate (status 7)' "$work/err"):$(
        grep -c '^board_estimate: the test says no$' "$work/err")" "$work/err"

checks_end
