# A stand-in batch_solver for the counting scripts' tests, and the
# handshake that holds it at a known point.
#
#   . stand-in.sh
#   stand_in_make BIN_DIR REAL_BIN_DIR   # BIN_DIR: board_splitter,
#                                        # count_results, board_estimate,
#                                        # and a batch_solver stand-in
#   stand_in_mode MODE                   # what the stand-ins do from now on
#   stand_in_wait_held                   # blocks until one is held; sets
#                                        # stand_in_pid
#   stand_in_release                     # lets the held one go on
#
# Modes: "real" (the real batch_solver), "hold K [HOST]" (the first
# stand-in to get there, on HOST if given, passes on K result lines, then
# waits to be released; the others pass everything on; with K = 0 it waits
# before it reads anything, then runs the real one), "silent" (prints
# nothing, exit 0), "huge" (every count 2^127), "lie" (every count of a
# job, given --tag, one more than the real one; a count without --tag, as
# --verify makes here, is right), "engine-lie" (a band engine that counts
# one too many, wherever it runs; its plain search, --engine plain, is
# right), "engine-lie-below N" (the same, on counts below N only),
# "fail-after K" (K result
# lines, then exit 7), "failed" (every line FAILED status 7), "fail-first"
# (each job's first try, known by GNU parallel's PARALLEL_SEQ, exits 7
# before it reads anything; a try again, and a run outside GNU parallel,
# is the real one).
#
# Each stand-in runs the real batch_solver once, with the arguments it was
# given (--queue included), and passes its result lines on one by one, each
# with one write, as the real one writes them: K counts result lines, not
# input lines. While a stand-in is held, its real batch_solver may go on
# counting (into the pipe) and taking groups of the queue; what it has not
# passed on when it is stopped is lost, as when a real job is killed.
# shellcheck shell=bash

stand_in_make() {  # stand_in_make BIN_DIR REAL_BIN_DIR
    stand_in_dir=$1
    mkdir -p "$stand_in_dir"
    ln -sf "$2/board_splitter" "$stand_in_dir/board_splitter"
    ln -sf "$2/count_results" "$stand_in_dir/count_results"
    ln -sf "$2/board_estimate" "$stand_in_dir/board_estimate"
    mkfifo "$stand_in_dir/ready" "$stand_in_dir/gate"
    echo real >"$stand_in_dir/mode"
    cat >"$stand_in_dir/batch_solver" <<EOF
#!/usr/bin/env bash
real=$(printf '%q' "$2/batch_solver") control=$(printf '%q' "$stand_in_dir")
EOF
    cat >>"$stand_in_dir/batch_solver" <<'EOF'
read -r mode k host <"$control/mode"
# Held before it reads anything ("hold 0"), then the real one.
hold() {
    exec 3<>"$control/gate"
    echo "$$" >"$control/ready"
    read -r -t 300 -u 3 _ || exit 1
}
case $mode in
    silent) exit 0 ;;
    real) exec "$real" "$@" ;;
    fail-first)
        mkdir "$control/tried" 2>/dev/null
        if [ -n "${PARALLEL_SEQ:-}" ] && mkdir "$control/tried/$PARALLEL_SEQ" 2>/dev/null; then
            exit 7
        fi
        exec "$real" "$@" ;;
    hold)
        if [ "$k" -eq 0 ] && mkdir "$control/claimed" 2>/dev/null; then
            hold
            exec "$real" "$@"
        fi ;;
esac
# --results FILE is the stand-in's to write, so that what it changes
# reaches the file too.
args=() results= tagged= plain=
while [ $# -gt 0 ]; do
    case $1 in
        --results) results=$2; shift 2 ;;
        --tag) tagged=1; args+=("$1"); shift ;;
        --engine) [ "${2:-}" != plain ] || plain=1; args+=("$1" "${2:-}"); shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done
set -- "${args[@]}"
printed=0
# The real one's lines through a FIFO, it a job of this shell's own, so that
# its status is that of a child waited for by pid (bash's wait on a process
# substitution loses it now and then: 2 in 4000 under load).
out=$(mktemp -u "$control/out.XXXXXX") && mkfifo "$out" || exit 1
trap 'rm -f "$out"' EXIT
"$real" "$@" <&0 >"$out" &
real_pid=$!
while IFS=$'\t' read -r name count rest; do
    case $mode in
        huge) count=170141183460469231731687303715884105728 ;;
        lie) [[ ! $count =~ ^[0-9]+$ ]] || [ -z "$tagged" ] || count=$((count + 1)) ;;
        engine-lie) [[ ! $count =~ ^[0-9]+$ ]] || [ -n "$plain" ] || count=$((count + 1)) ;;
        engine-lie-below)
            [[ ! $count =~ ^[0-9]+$ ]] || [ -n "$plain" ] || [ "${#count}" -gt 18 ] ||
                [ "$count" -ge "$k" ] || count=$((count + 1)) ;;
        failed) count="FAILED status 7" ;;
    esac
    line=$(printf '%s\t%s%s' "$name" "$count" "${rest:+$'\t'$rest}")
    [ -z "$results" ] || printf '%s\n' "$line" >>"$results"
    printf '%s\n' "$line"
    printed=$((printed + 1))
    if [ "$mode" = fail-after ] && [ "$printed" -eq "$k" ]; then
        exit 7
    fi
    if [ "$mode" = hold ] && [ "$printed" -eq "$k" ] && { [ -z "$host" ] || [ "$host" = "$(hostname)" ]; } &&
        mkdir "$control/claimed" 2>/dev/null; then
        hold
    fi
done <"$out"
wait "$real_pid"
EOF
    chmod +x "$stand_in_dir/batch_solver"
}

# A board_estimate that is given a minute where the run gives it a fraction
# of a second (--seconds 60): a board that its search counts ends it as
# soon as it is counted, so the test waits for that, not for the clock,
# however slow the machine (a sanitizer's build beside other work). With
# "lying", its search counts one too many: its record's exact count and
# its counts of the check parts, each one more than the real one's (the
# line it prints is the real one's).
stand_in_estimate() {  # stand_in_estimate REAL_BIN_DIR honest|lying
    rm -f "$stand_in_dir/board_estimate"
    cat >"$stand_in_dir/board_estimate" <<EOF
#!/usr/bin/env bash
real=$(printf '%q' "$1/board_estimate") lying=$([ "$2" = lying ] && echo 1 || echo 0)
EOF
    cat >>"$stand_in_dir/board_estimate" <<'EOF'
record= args=()
while [ "$#" -gt 0 ]; do
    case $1 in
        --seconds) args+=(--seconds 60); shift 2; continue ;;
        --record) record=$2 ;;
        --) args+=("$@"); break ;;
    esac
    args+=("$1")
    shift
done
"$real" "${args[@]}" || exit
[ "$lying" -eq 1 ] && [ -n "$record" ] || exit 0
awk '$1 == "count" && $2 ~ /^[0-9]+$/ { $2 = $2 + 1 }
     $1 == "check" && $2 ~ /^[0-9]+$/ { $2 = $2 + 1 }
     { print }' "$record" >"$record.lie" && mv -f -- "$record.lie" "$record"
EOF
    chmod +x "$stand_in_dir/board_estimate"
}

stand_in_mode() {  # stand_in_mode MODE [K]
    # New FIFOs: nothing left over from an earlier case reaches this one.
    rm -rf "$stand_in_dir/claimed" "$stand_in_dir/tried" "$stand_in_dir/ready" "$stand_in_dir/gate"
    mkfifo "$stand_in_dir/ready" "$stand_in_dir/gate"
    echo "$*" >"$stand_in_dir/mode"
}

stand_in_wait_held() {
    exec 4<>"$stand_in_dir/ready"
    stand_in_pid=
    read -r -t 120 -u 4 stand_in_pid
    exec 4<&-
    [ -n "$stand_in_pid" ]
}

stand_in_release() {
    # Nothing before stand_in_make (a FIFO-less path would be created).
    [ -p "${stand_in_dir:-}/gate" ] || return 0
    # Opened for reading too, so that this never blocks, even when the
    # held stand-in is gone.
    exec 5<>"$stand_in_dir/gate"
    echo go >&5
    exec 5<&-
}
