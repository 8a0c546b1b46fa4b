# Shared by count-with-parallel and count-with-slurm, which source it: the
# programs found, the command line, the run folder and its lock, and the
# calls of count_results that do the rest (counting/results/: the folder's
# checks, the estimate, the split and the jobs' input in prepare.h, the
# exact sum in finish, the status line).
#
# A run folder DIR holds the split, the results files and the estimate
# made before the count (where, the programs say: count_plan), and the
# scripts' own files:
#   engine        the script that made it; the other script refuses it
#   lock          the run that holds the folder: start time, pid, host
#   logs/         what the engine logged
# A result counts only when its name is a part of the split, its id is the
# split's and its check that of the part as the split makes it; nothing
# else in DIR is taken on trust. The scripts read none of the programs'
# files: count_results answers what they need to know.
# shellcheck shell=bash

count_program=${count_program:-count}

# Exit statuses shared by both scripts.
COUNT_EXIT_NO_TOTAL=1     # some parts have no count, or the run was interrupted
COUNT_EXIT_USAGE=2        # bad command line, or a folder that cannot be used
COUNT_EXIT_SPLIT=3        # the board could not be split
COUNT_EXIT_MISSING=4      # a program is missing
COUNT_EXIT_OTHER_BOARD=6  # the folder holds the split of another board
COUNT_EXIT_IN_USE=7       # another run holds the folder

# The plain search's recount in --verify: a part of at most this many
# completions (some 40 s; SUDOKU_PLAIN_RECOUNT_AT_MOST sets another bound).
COUNT_PLAIN_RECOUNT_AT_MOST=${SUDOKU_PLAIN_RECOUNT_AT_MOST:-10000000}
[[ $COUNT_PLAIN_RECOUNT_AT_MOST =~ ^[0-9]{1,18}$ ]] || COUNT_PLAIN_RECOUNT_AT_MOST=10000000

count_die() {  # count_die STATUS MESSAGE...
    local status=$1
    shift
    printf '%s: %s\n' "$count_program" "$*" >&2
    exit "$status"
}

count_say() {  # count_say MESSAGE...: a line on standard error
    printf '%s: %s\n' "$count_program" "$*" >&2
}

# The run folder is its owner's alone: nothing the scripts make in it can
# be written by the group or by others, whatever the caller's umask. The
# engines also run with noclobber (set -C), so that a file made with ">"
# is made with O_EXCL: every such file is first made afresh (count_files fresh).
count_safe_umask() {
    umask "$(printf '%04o' $((8#$(umask) | 8#022)))"
}

# Whether PATH is a regular file of its own: not a symbolic link, and
# with no second name (a hard link, through which what the run reads or
# writes there would be a file elsewhere). A FIFO or a device is neither:
# the shell reads a file of the run only once this holds, so that it never
# waits on a FIFO nor reads a device without end.
count_regular() {  # count_regular PATH
    [ -f "$1" ] && [ ! -L "$1" ] && [ "$(stat -c %h -- "$1" 2>/dev/null)" = 1 ]
}

# A file of the run on standard error (a program's words kept there), or
# only its first line with --first; nothing when it is not a regular file
# of its own.
count_show() {  # count_show [--first] PATH
    if [ "$1" = --first ]; then
        count_regular "$2" && head -n 1 -- "$2"
    else
        count_regular "$1" && cat -- "$1" >&2
    fi
}

# Each PATH as the run needs it (count_results files): "fresh", removed,
# so that the ">" that follows, under set -C, creates a new file (a folder
# there is refused); "made", a regular file of its own, just made by the
# shell or a program it ran, nothing put in its place since; "appendable"
# (">>" follows links and writes through a second name) and "own", missing
# or a regular file of its own. Else the run is refused, naming what is
# there.
count_files() {  # count_files fresh|made|appendable|own PATH...
    "$count_results" --as "$count_program" files "$dir" --use "$1" -- "${@:2}" 9>&- ||
        exit "$COUNT_EXIT_USAGE"
}

# The folder holding board_splitter and batch_solver: SUDOKU_BIN_DIR when
# set, else the script's own folder (installed side by side in bin/), else
# the project's build/ folder (a checkout), else the PATH. count_results,
# the scripts' own helper, is in that folder too, or in the package's
# libexec folder beside bin/. Sets count_splitter, count_batch and
# count_results (board_estimate, beside board_splitter, is count_results'
# to find).
count_find_programs() {  # count_find_programs SCRIPT_PATH
    local here dir program
    here=${1%/*}
    [ "$here" != "$1" ] || here=.
    count_batch= count_splitter= count_from_path=0
    for dir in "${SUDOKU_BIN_DIR:-}" "$here" "$here/../../build"; do
        if [ -n "$dir" ] && [ -x "$dir/batch_solver" ] && [ -x "$dir/board_splitter" ]; then
            dir=$(cd "$dir" && pwd)
            count_batch=$dir/batch_solver
            count_splitter=$dir/board_splitter
            break
        fi
    done
    if [ -z "$count_batch" ]; then
        for program in batch_solver board_splitter; do
            command -v "$program" >/dev/null ||
                count_die "$COUNT_EXIT_MISSING" "$program not found (set SUDOKU_BIN_DIR, or build the project)"
        done
        count_batch=$(command -v batch_solver)
        count_splitter=$(command -v board_splitter)
        count_from_path=1
    fi
    for dir in "${count_batch%/*}" "${count_batch%/*}/../libexec/sudoku-solvers"; do
        if [ -x "$dir/count_results" ]; then
            count_results=$dir/count_results
            return
        fi
    done
    count_die "$COUNT_EXIT_MISSING" "count_results not found beside $count_batch (build the project)"
}

# The command line, as count_results script-options reads it for this
# script (counting/results/script_options.h): its variables (board, parts,
# dir, dir_given, status_given, resume, recount_host, recount_given,
# engine_name, memory, estimate, verify, the script's own, and extra, the
# words after "--"; for count-with-parallel, what those say of other
# machines: remote, own_ssh, own_delay, own_retries and extra_here) come
# back as shell assignments, every value in single quotes. A bad command
# line ends the run (2), its reason and the usage said.
count_parse() {  # count_parse ARGUMENTS...
    local assignments
    assignments=$("$count_results" script-options "$count_program" "$@") || exit "$COUNT_EXIT_USAGE"
    eval "$assignments"
}

# The engine's arguments of every job, into $engine_arguments: --engine
# only when given (a batch_solver of an earlier version on another machine
# knows no such option); with the band engine, a job counts on every CPU
# its host lets it use (--threads 0: batch_solver's own reckoning of them),
# its tables within --memory when given, else batch_solver's own bound.
count_engine_arguments() {
    engine_arguments=(${engine_name:+--engine "$engine_name"})
    [ "${engine_name:-band}" != band ] ||
        engine_arguments+=(--threads 0 ${memory:+--memory "$memory"})
}

# --status DIR, up to its line: DIR must hold a count of this engine with a
# whole split (count_results open --look checks the folder as a run's).
# The engine then says whether the run is on (count_print_status).
count_open_status() {
    "$count_results" --as "$count_program" open "$dir" --engine "$count_program" --look ||
        exit "$COUNT_EXIT_USAGE"
    count_plan
}
# The status of the folder, as count_results tells it (the end, the figures
# and the time left, the programs); OPTIONS say whether the run is on
# (--running, --stopped; neither: while its lock is held).
count_print_status() {  # count_print_status [OPTIONS...]
    "$count_results" --as "$count_program" status "$dir" "$@" ||
        count_die "$COUNT_EXIT_USAGE" "the results of $dir cannot be read (see above)"
}

# "killed by signal 9 (KILL)" for a wait status above 128, else "status S"
# (as count_results says it).
count_describe_status() {  # count_describe_status STATUS
    if [ "$1" -gt 128 ] && [ "$1" -lt 160 ]; then
        printf 'killed by signal %d (%s)' "$(($1 - 128))" "$(kill -l "$(($1 - 128))" 2>/dev/null)"
    else
        printf 'status %s' "$1"
    fi
}

# count_results plan over $dir (OPTIONS: --tally, the figures of the
# stored results too; see counting/results/results.h for its fields): sets
# count_results_dir and count_results_suffix (where the jobs' results files
# go, and how their names end), count_counted, and count_plan_status, its
# status (13: no whole split). A file of DIR that is not a regular file of
# its own (18: a FIFO, a device, a link; count_results named it) ends the
# run. Its messages carry this script's name.
count_plan() {  # count_plan [PLAN OPTIONS...]
    local fields=()
    # (The status comes last, as a field of its own.)
    mapfile -d '' -t fields < <(exec 9>&-
                                "$count_results" --as "$count_program" "$@" -- plan "$dir"
                                printf '%s\0' "$?")
    [ "${#fields[@]}" -eq 19 ] || count_die "$COUNT_EXIT_MISSING" "$count_results gives no plan of $dir"
    count_results_dir=${fields[2]} count_results_suffix=${fields[3]} count_counted=${fields[10]:-0}
    count_plan_status=${fields[18]}
    [ "$count_plan_status" != 18 ] || exit "$COUNT_EXIT_USAGE"
}

# count_results prepare (counting/results/prepare.h): the programs named,
# the board's estimate, the parts chosen and the split made, the results
# of --recount-host's host dropped, and the part lines still to count
# grouped into the jobs' input (OPTIONS: how). Sets count_id, todo,
# total_parts, groups (a Slurm run's tasks), jobs (GNU parallel's jobs a
# host, - for its own) and one_here (1: one job on this machine). Ends the
# run with its status when it fails (it said why), and with 0 when the
# estimate counted the board (the total is printed: no jobs).
count_prepare() {  # count_prepare OPTIONS...
    local line status=0 where options=(--splitter "$count_splitter" --recount "$count_batch" --pid "$$")
    [ "$count_from_path" -eq 0 ] || options+=(--from-path)
    [ "$estimate" -eq 1 ] || options+=(--no-estimate)
    [ "$verify" -eq 0 ] || options+=(--verify "$verify" --plain-at-most "$COUNT_PLAIN_RECOUNT_AT_MOST")
    options+=(${engine_name:+--search "$engine_name"} ${parts:+--parts "$parts"})
    options+=(${recount_host:+--host "$recount_host"})
    # (Its fields come on descriptor 3; its standard output is the total's.)
    { line=$("$count_results" --as "$count_program" prepare "$dir" --board "$board" "${options[@]}" \
        "$@" 3>&1 1>&4 4>&-); } 4>&1 || status=$?
    [ "$status" -eq 0 ] || exit "$status"
    read -r count_id todo total_parts groups where jobs <<<"$line"
    [ "$where" != done ] || exit 0
    one_here=0
    [ "$where" != here ] || one_here=1
}

# Makes or checks the run's folder and sets $dir to its absolute path:
# count_results open refuses a folder that others could turn against the
# run, gives a new or empty folder ENGINE as its maker, takes a folder that
# holds only a split made beforehand as it is, and refuses any other unless
# RESUME is 1 and ENGINE made it. The engine then holds the folder (its own
# way: count_lock, and what else it must know), and makes or checks the
# split with count_make_split.
count_open_folder() {  # count_open_folder RESUME ENGINE
    local resume=()
    if [ -z "$dir" ]; then
        [ "$1" -eq 0 ] || count_die "$COUNT_EXIT_USAGE" "--resume needs --dir DIR of an earlier run"
        dir=$(mktemp -d "$PWD/sudoku-count.XXXXXX") || count_die "$COUNT_EXIT_USAGE" "cannot make a folder here"
    fi
    [ "$1" -eq 0 ] || resume=(--resume)
    "$count_results" --as "$count_program" open "$dir" --engine "$2" "${resume[@]}" ||
        exit "$COUNT_EXIT_USAGE"
    count_plan
}

count_plural() {  # count_plural N ONE MANY
    if [ "$1" = 1 ]; then printf '%s' "$2"; else printf '%s' "$3"; fi
}

# Takes the folder's lock on descriptor 9, which every process started
# afterwards inherits (GNU parallel and its jobs too), so that the orphans
# of a killed run still hold it; the shell keeps it open for the whole run.
# The lock file is never made afresh (the orphans of a killed run hold
# their flock on the file there, which a new file would not see):
# count_results hold checks that descriptor 9 is the file at DIR/lock and
# its only name, locks it, and records this run there; a held lock refuses
# the run, naming the run that holds it.
count_lock() {
    # (The braces keep the shell's own words about a failed open to
    # themselves; descriptor 9 stays open past them.)
    count_files appendable "$dir/lock"
    { exec 9>>"$dir/lock"; } 2>/dev/null || count_die "$COUNT_EXIT_USAGE" "cannot write $dir/lock"
    count_record_run 0
}

# Records this run in the lock (its start, its pid, its host and the parts
# counted when it began, for the estimate of the time left), through
# descriptor 9, never by its name; the lock is taken again on it, which it
# already holds.
count_record_run() {  # count_record_run COUNTED
    local status=0
    "$count_results" --as "$count_program" hold "$dir" --pid "$$" --counted "$1" || status=$?
    case $status in
        0) ;;
        19) exec 9>&-; exit "$COUNT_EXIT_IN_USE" ;;
        *) exec 9>&-; exit "$COUNT_EXIT_USAGE" ;;
    esac
}
