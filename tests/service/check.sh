# Checks for the shell tests: each prints one line, and the test ends with
# "N passed, M failed" and a status that says whether all passed. Also the
# bounded wait for a background run, and the stop of what a test started.
# shellcheck shell=bash

checks_passed=0
checks_failed=0

# check NAME EXPECTED ACTUAL [WHY...]: on a failure, each WHY too, so that
# the cause can be found: a file (a count's standard error) is shown whole
# up to its last 40 lines, a run folder by the tail of each of its logs.
check() {
    local name=$1 expected=$2 actual=$3
    shift 3
    if [ "$expected" == "$actual" ]; then
        checks_passed=$((checks_passed + 1))
        echo "ok: $name"
    else
        checks_failed=$((checks_failed + 1))
        printf 'FAILED: %s\n  expected: %q\n  actual:   %q\n' "$name" "$expected" "$actual"
        check_show "$@"
    fi
}

check_show() {  # check_show FILE_OR_RUN_FOLDER...
    local what log
    for what in "$@"; do
        if [ -d "$what/logs" ]; then
            for log in "$what"/logs/* "$what"/lock "$what"/failed.txt; do
                [ -f "$log" ] || continue
                check_show_file "$log" 10
            done
        elif [ -e "$what" ]; then
            check_show_file "$what" 40
        else
            echo "  --- $what: not there"
        fi
    done
}

check_show_file() {  # check_show_file FILE LINES
    echo "  --- $1 (its last $2 lines):"
    tail -n "$2" "$1" 2>&1 | sed 's/^/  | /'
}

checks_end() {
    echo "$checks_passed passed, $checks_failed failed"
    [ "$checks_failed" -eq 0 ]
}

# Waits for the background job PID to end and returns its status; after
# SECONDS it is killed (a run that hangs is a failure, reported here, not a
# test that never ends). The bound is a second job, a sleep; whichever ends
# first wakes the wait.
wait_bounded() {  # wait_bounded SECONDS PID
    local dog ended status
    # A job that has ended and been put aside by bash is no longer in its
    # table (wait -n would not see it), but plain wait still has its status.
    [[ " $(jobs -p | tr '\n' ' ') " == *" $2 "* ]] || { wait "$2"; return; }
    sleep "$1" &
    dog=$!
    wait -n -p ended "$2" "$dog"
    status=$?
    if [ "$ended" = "$dog" ]; then
        echo "FAILED: pid $2 still runs after $1 s: killed"
        checks_failed=$((checks_failed + 1))
        kill -9 "$2" 2>/dev/null
        wait "$2"
        return
    fi
    kill "$dog" 2>/dev/null
    wait "$dog" 2>/dev/null
    return "$status"
}

# The processes a test started and may have to stop, each known by its pid
# and its start time (field 22 of /proc/PID/stat), so that a pid reused by
# another process since is never killed.
started_procs=()
proc_start_time() {  # proc_start_time PID
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    read -ra stat <<<"${stat##*) }"
    echo "${stat[19]}"
}
started_add() {  # started_add PID...
    local pid
    for pid in "$@"; do
        started_procs+=("$pid:$(proc_start_time "$pid")")
    done
}
started_stop() {
    local entry
    for entry in "${started_procs[@]}"; do
        if [ -n "${entry#*:}" ] && [ "$(proc_start_time "${entry%%:*}")" = "${entry#*:}" ]; then
            kill -9 "${entry%%:*}" 2>/dev/null
        fi
    done
    started_procs=()
}

# LINE, a part line "NAME V1 ... V81", with its first empty cell given the
# first value that keeps the board valid (BATCH_SOLVER counts it): the same
# length, another board. Nothing when no value does.
edit_a_cell() {  # edit_a_cell BATCH_SOLVER LINE
    local digit candidate name=${2%% *}
    for digit in 1 2 3 4 5 6 7 8 9; do
        candidate=${2/ 0 / $digit }
        if [[ $("$1" <<<"$candidate") =~ ^$name$'\t'[0-9]+$ ]]; then
            printf '%s\n' "$candidate"
            return
        fi
    done
}

# Runs SCRIPT in the foreground (bash) with its standard error passed on
# and also kept in $work/all.err, for check_own_lines at the end.
run_kept() {  # run_kept SCRIPT ARGUMENTS...
    local status=0 err
    err=$(mktemp "$work/run.XXXXXX")
    bash "$@" 2>"$err" || status=$?
    cat "$err" >>"$work/all.err"
    cat "$err" >&2
    rm -f "$err"
    return "$status"
}

# A refusal of the script that the test's `count` runs: its status, a text
# that its standard error holds, and no total.
check_refusal() {  # check_refusal NAME STATUS TEXT ARGUMENTS...
    local name=$1 want=$2 text=$3 out status
    shift 3
    out=$(count "$@" 2>"$work/err")
    status=$?
    check "$name: status $want, said so, no total" "$want:1:" \
        "$status:$(grep -cF -- "$text" "$work/err"):$out" "$work/err"
}

# The lines kept by run_kept are all the script's own and its programs'
# (PATTERN, an extended regular expression they match), never the shell's
# (a syntax error, an unbound variable, a missing command).
check_own_lines() {  # check_own_lines PATTERN
    check "standard error: nothing but the script's and its programs' lines" "" \
        "$(grep -vE "$1" "$work/all.err" 2>&1)" "$work/all.err"
}
