#!/usr/bin/env bash
# The counting scripts across machines, on two test hosts (network
# namespaces, see test-hosts.sh).
# - count-with-parallel over ssh: each host has an sshd and sees only its
#   own programs, not this machine's trees or the run's folder. The parts
#   travel in the jobs' input and come back as result lines; the ssh
#   options that a count needs are passed; sshd's default MaxStartups
#   refuses no connection, and a job whose connection is refused is tried
#   again; a host whose link is cut in the middle of a count has its jobs
#   counted on the other host, and without retries ends the run loudly,
#   after which --resume counts only what is missing.
# - count-with-slurm on a cluster of the two hosts (slurmctld here, a
#   slurmd on each, one CPU each), which see only the run folders, the
#   cluster's folder and the programs: the array is spread over both; a
#   node lost in the middle of a count (every process of the host killed)
#   ends the count without a total, and --resume gives the exact total.
# Usage: count_on_hosts_test.sh SOURCE_DIR BIN_DIR   (status 77: skipped)
set -uo pipefail
# Again in a network namespace of its own, where the hosts' bridge, its
# addresses and every port the daemons take are this run's alone (it may
# go on beside another run); as it is where that is not permitted.
if [ -z "${SUDOKU_TEST_NET:-}" ] && unshare --net true 2>/dev/null; then
    exec unshare --net env SUDOKU_TEST_NET=own bash -c 'ip link set lo up && exec bash "$0" "$@"' \
        "$0" "$@"
fi
source_dir=$1
bin_dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/check.sh"
. "$here/stand-in.sh"
. "$here/mounts.sh"
. "$here/test-hosts.sh"
script=$source_dir/counting/scripts/count-with-parallel.sh
work=$(mktemp -d)
# Removes the hosts (every process of theirs, their namespaces and links)
# and the scratch tree; the test fails when any of the hosts is left.
cleanup() {  # cleanup STATUS
    local status=$1 fd pid
    started_stop
    hosts_stop || { echo "FAILED: the test hosts were not all removed"; status=1; }
    for fd in /proc/[0-9]*/fd/9; do
        case $(readlink "$fd" 2>/dev/null) in
            "$work"/*) pid=${fd#/proc/}; kill -9 "${pid%%/*}" 2>/dev/null ;;
        esac
    done
    rm -rf "$work"
    exit "$status"
}
trap 'cleanup $?' EXIT
example=$source_dir/examples/example.txt
progress=$source_dir/examples/progress.txt
direct() { "$bin_dir/serial_solver" "$1" | tail -n 1; }
counted_now() { sed -n 's/^count-with-parallel: counting \([0-9]*\) of .*/\1/p' "$1" | tail -n 1; }
parts_of() { echo $(($(wc -l <"$1/parts/parts.tsv") - 1)); }

hosts_start 2 "$work/hosts"
status=$?
if [ "$status" -eq 77 ]; then
    echo "skipped: no test hosts can be made here"
    exit 77
fi
[ "$status" -eq 0 ] || { echo "FAILED: the test hosts could not be made"; exit 1; }
hosts_hide "$source_dir" "$bin_dir" "$work"

# Each host's programs: the real batch_solver, under its own name, and in
# batch_solver's place a wrapper that also keeps, on the host's own disk,
# every line it sent back (which tells what each host counted).
for i in 1 2; do
    host=$work/hosts/host-$i
    mkdir -p "$host/real"
    cp "$bin_dir/batch_solver" "$host/real/batch_solver"
    cat >"$host/bin/batch_solver" <<EOF
#!/usr/bin/env bash
set -o pipefail
$host/real/batch_solver "\$@" | tee -a $host/sent.tsv
EOF
    chmod +x "$host/bin/batch_solver"
    hosts_sshd "$i" || { echo "FAILED: no sshd on host $i"; exit 1; }
done
h1=${hosts_address[1]} h2=${hosts_address[2]}
# The ssh command the script is given: the hosts' keys, and each call's
# arguments logged.
cat >"$work/ssh" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$*" >>$work/ssh.log
exec $hosts_ssh "\$@"
EOF
chmod +x "$work/ssh"
export PARALLEL_SSH=$work/ssh SUDOKU_BIN_DIR=$bin_dir
# (Without the estimate, whose exact attempt counts the small boards here
# before any job starts.)
count() { bash "$script" --no-estimate "$@"; }

# --- The hosts: their own names, and none of this machine's paths.
check "host 1 has its own name" "${hosts_name[1]}" "$($hosts_ssh "$h1" hostname)"
$hosts_ssh "$h1" "$bin_dir/batch_solver" </dev/null >/dev/null 2>&1
check "a job that names a program of this machine fails there" 127 "$?"
check "batch_solver is on the host's PATH" "/usr/local/bin/batch_solver" \
    "$($hosts_ssh "$h1" command -v batch_solver)"

# --- Two hosts, one job at a time each (the band engine's, on every CPU
# of its host): the exact total, counted by both.
d=$work/two
out=$(count "$progress" --parts 400 --dir "$d" -- --sshlogin "$h1,$h2" 2>"$work/err")
check "two hosts: the total" "$(direct "$progress")" "$out" "$work/err" "$d"
check "two hosts: the result lines name both hosts" \
    "$(printf '%s\n' "${hosts_name[1]}" "${hosts_name[2]}" | sort | xargs)" \
    "$(cut -f 5 "$d"/results/*.tsv | sort -u | xargs)" "$d"
for i in 1 2; do
    sum=$(awk -F '\t' '$1 ~ /^part-/ { s += $2 } END { print s + 0 }' "$work/hosts/host-$i/sent.tsv" 2>/dev/null)
    check "two hosts: host $i counted parts" yes "$([ "${sum:-0}" -gt 0 ] && echo yes || echo no)"
done
# (From the job log: each job's host, start and end; a job that starts
# before the last one of its host has ended ran beside it.)
check "two hosts: no host ran two jobs at once" "" \
    "$(awk -F '\t' 'NR > 1 { printf "%s %.3f %.3f %s\n", $2, $3, $3 + $4, $1 }' "$d/logs/joblog" |
        sort -k1,1 -k2,2n | awk '$1 == host && $2 < end { print "job " $4 " on " $1 } { host = $1; end = $3 }')" \
    "$d/logs/joblog"
check "two hosts: each job on every CPU of its host" yes \
    "$(awk -F '\t' 'NR > 1 && $9 !~ / --threads 0( |$)/ { bad = 1 } END { print bad ? "no" : "yes" }' "$d/logs/joblog")" \
    "$d/logs/joblog"
check "two hosts: both hosts' counts of parts add up to the total" "$(direct "$progress" | cut -d ' ' -f 1)" \
    "$(cat "$work"/hosts/host-*/sent.tsv | awk -F '\t' '$1 ~ /^part-/ { s += $2 } END { print s }')"
check "two hosts: each counted check parts" "yes yes" \
    "$(for i in 1 2; do grep -q '^check-' "$work/hosts/host-$i/sent.tsv" && echo yes || echo no; done | xargs)"
check "two hosts: the run's folder is not on the hosts" 1 \
    "$($hosts_ssh "$h1" test -e "$d" </dev/null; echo $?)"
check "two hosts: ssh was given the options a count needs" 1 \
    "$(grep -c -- '-o ServerAliveInterval=15 -o ServerAliveCountMax=3 -o ConnectTimeout=20' \
        "$work/ssh.log" | awk '{ print ($1 > 0) }')"
# With no --parts and no estimate: 4 parts a host, a group each.
d=$work/two-default
out=$(count "$progress" --dir "$d" -- --sshlogin "$h1,$h2" 2>"$work/err")
check "two hosts, no --parts: the total, and what it does said" "$(direct "$progress"):1" \
    "$out:$(grep -c '^count-with-parallel: no estimate: the board is counted in 8 parts over 2 hosts$' "$work/err")" \
    "$work/err" "$d"

# --- sshd at its default MaxStartups (the hosts' sshd sets none: 10
# unauthenticated connections, then refusals), 16 slots a host and jobs of
# a fraction of a second: no connection refused (the plain search, whose
# default is many parts a slot; the band engine's is one part).
d=$work/many
out=$(count "$example" --engine plain --dir "$d" -- --sshlogin "16/$h1,16/$h2" 2>"$work/err")
check "16 slots a host, default MaxStartups: the total" "$(direct "$example")" "$out" "$work/err" "$d"
check "16 slots a host: no job failed" 0 \
    "$(awk -F '\t' 'NR > 1 && $7 != 0' "$d/logs/joblog" | wc -l)"
# (The groups are planned for the hosts' cores, as GNU parallel's probe
# finds them: a large group a core and small ones behind.)
groups=$(cut -d ' ' -f 2 "$d/logs/jobs.sizes")
check "16 slots a host: a job for each of its groups, more than a core's" "$groups yes" \
    "$(($(wc -l <"$d/logs/joblog") - 1)) $([ "${groups:-0}" -gt "$(nproc)" ] && echo yes)" "$d/logs/joblog"

# --- --ssh of the user's own: passed as it is.
: >"$work/ssh.log"
d=$work/own
out=$(count "$example" --parts 20 --dir "$d" -- --ssh "$work/ssh -o ConnectTimeout=7" \
    --sshlogin "1/$h1" 2>"$work/err")
check "the user's --ssh: the total" "$(direct "$example")" "$out" "$work/err" "$d"
check "the user's --ssh: used as given" "0:1" \
    "$(grep -c ServerAliveInterval "$work/ssh.log"):$(grep -c 'ConnectTimeout=7' "$work/ssh.log" |
        awk '{ print ($1 > 0) }')"

# --- Connections refused, as sshd refuses them beyond MaxStartups: an ssh
# that refuses the first connection of every job (before anything runs).
# Each job is tried again, and the count is whole.
cat >"$work/refusing-ssh" <<EOF
#!/usr/bin/env bash
if [ -n "\${PARALLEL_SEQ:-}" ] && mkdir "$work/refused/\$PARALLEL_SEQ" 2>/dev/null; then
    echo "kex_exchange_identification: Connection closed by remote host" >&2
    exit 255
fi
exec $work/ssh "\$@"
EOF
chmod +x "$work/refusing-ssh"
mkdir "$work/refused"
d=$work/refused-run
out=$(PARALLEL_SSH=$work/refusing-ssh count "$example" --parts 40 --dir "$d" -- \
    --sshlogin "1/$h1,1/$h2" 2>"$work/err")
check "refused connections: the total" "$(direct "$example")" "$out" "$work/err" "$d"
check "refused connections: every job was refused once, then ran" \
    "$(($(wc -l <"$d/logs/joblog") - 1)) 0" \
    "$(find "$work/refused" -mindepth 1 | wc -l) $(awk -F '\t' 'NR > 1 && $7 != 0' "$d/logs/joblog" | wc -l)" \
    "$work/err" "$d"

# --- Host 1 lost in the middle of a count: its job holds after 3 results
# (a stand-in that waits on a FIFO), then its link is cut. Its jobs are
# tried again on host 2, and the count is whole; with --retries 1 (no
# second try) the run ends without a total, and --resume counts only what
# is missing.
stand_in_make "$work/hosts/host-1/bin" "$work/hosts/host-1/real"
alive=2 alive_count=3
lost_host_run() {  # lost_host_run NAME DIR [MORE GNU PARALLEL OPTIONS]: sets status, took
    local name=$1 d=$2 run cut_at
    shift 2
    stand_in_mode hold 3
    count "$example" --parts 60 --dir "$d" -- --sshlogin "1/$h1,1/$h2" \
        --ssh "$hosts_ssh -o ServerAliveInterval=$alive -o ServerAliveCountMax=$alive_count -o ConnectTimeout=5" \
        "$@" >"$work/cut.out" 2>"$work/cut.err" &
    run=$!
    started_add "$run"
    if ! stand_in_wait_held; then
        check "$name: the stand-in was held" yes no "$work/cut.err" "$d"
        kill -9 "$run"
        wait "$run"
        return 1
    fi
    hosts_link_down 1
    cut_at=$SECONDS
    wait_bounded 120 "$run"
    status=$?
    took=$((SECONDS - cut_at))
    echo "note: $name: the run ended $took s after the cut"
    hosts_link_up 1
    stand_in_release
}
d=$work/cut-retried
if lost_host_run "link cut" "$d"; then
    check "link cut: the total, status 0" "0:$(direct "$example")" "$status:$(cat "$work/cut.out")" \
        "$work/cut.err" "$d"
    check "link cut: every job ended well in the end" 0 \
        "$(awk -F '\t' 'NR > 1 && $7 != 0' "$d/logs/joblog" | wc -l)" "$work/cut.err" "$d"
fi
d=$work/cut
if lost_host_run "link cut, no retries" "$d" --retries 1; then
    check "link cut, no retries: no total, status 1" "1:" "$status:$(cat "$work/cut.out")" \
        "$work/cut.err" "$d"
    check "link cut, no retries: the run ended within $((alive * alive_count + 30)) s" yes \
        "$([ "$took" -le $((alive * alive_count + 30)) ] && echo yes || echo "no ($took s)")"
    check "link cut, no retries: the parts without a count named" 1 \
        "$(grep -c 'parts without a count:' "$work/cut.err")"
    missing=$(sed -n 's/.*: \([0-9]*\) of [0-9]* parts without a count:/\1/p' "$work/cut.err")
    stand_in_mode real
    out=$(count "$example" --dir "$d" --resume -- --sshlogin "1/$h1,1/$h2" 2>"$work/err")
    check "link cut, resumed: the total" "$(direct "$example")" "$out" "$work/err" "$d"
    check "link cut, resumed: only the parts without a count" "${missing:-?}" "$(counted_now "$work/err")"
fi

# --- Slurm on the two hosts. Each node sees the run folders, the
# cluster's folder and the programs (at the paths they have here), and
# nothing else of this test's tree.
if ! mountpoint -q /sys/fs/cgroup; then
    echo "note: the Slurm cases left out: slurmd needs a cgroup file system on /sys/fs/cgroup," \
        "and none is mounted here"
    checks_end
    exit
fi
if ! command -v slurmctld >/dev/null || ! command -v munged >/dev/null; then
    check "Slurm and munge are installed (bash scripts/install-deps.sh service)" yes no
    checks_end
    exit
fi
. "$here/slurm-cluster.sh"
runs=$work/runs programs=$work/programs
mkdir -p "$runs" "$programs/real"
cp "$bin_dir/batch_solver" "$bin_dir/board_splitter" "$bin_dir/count_results" \
    "$bin_dir/board_estimate" "$programs/real/"
cluster_run_node() {  # cluster_run_node K COMMAND...
    local k=$1
    shift
    hosts_run "$k" --keep "$runs" --keep "$work/cluster" --keep "$cluster_spool" --keep "$programs" -- \
        "$@" >>"$work/cluster/log/slurmd-$k.out" 2>&1
    cluster_node_pid=$hosts_pid
}
trap 'status=$?; stand_in_release 2>/dev/null; cluster_stop; cleanup "$status"' EXIT
export CLUSTER_SLURMD_TIMEOUT=5 CLUSTER_JOB_REQUEUE=0
if ! cluster_start "$work/cluster" "$hosts_bridge_address" \
    "${hosts_name[1]}=$h1" "${hosts_name[2]}=$h2"; then
    check "the two-node cluster came up" yes no
    checks_end
    exit
fi
# (Without the estimate, whose exact attempt counts the small boards here
# before any task starts.)
slurm() { bash "$source_dir/counting/scripts/count-with-slurm.sh" --no-estimate "$@"; }
check "a node sees nothing else of the test's tree" "cluster programs runs" \
    "$(srun -w "${hosts_name[1]}" ls "$work" | tr '\n' ' ' | sed 's/ $//')"
# Both nodes count: host 1's first task holds after 1 result, so the other
# tasks go to host 2; it is let go once host 2 has stored results.
stand_in_make "$programs" "$programs/real"
export SUDOKU_BIN_DIR=$programs
stand_in_mode hold 1 "${hosts_name[1]}"
d=$runs/two
slurm "$progress" --parts 60 --tasks 6 --dir "$d" --wait >"$work/two.out" 2>"$work/err" &
run=$!
started_add "$run"
# (grep reads the logs itself: "cat | grep -q" under pipefail fails when
# grep has its line before cat has written everything.)
counted_on() {  # counted_on NODE: whether a task log has a result of NODE
    grep -qs "^$1"$'\t'"part-" "$d"/logs/task-*.out
}
if stand_in_wait_held; then
    cluster_wait_for 60 counted_on "${hosts_name[2]}"
    check "two nodes: host 2 counted while host 1 was held" 0 $? "$work/err" "$d"
    stand_in_release
else
    check "two nodes: the stand-in was held" yes no "$work/err" "$d"
fi
wait_bounded 300 "$run"
check "two nodes: the total" "$(direct "$progress")" "$(cat "$work/two.out")" "$work/err" "$d"
for i in 1 2; do
    check "two nodes: ${hosts_name[i]} counted parts (task logs)" yes \
        "$(counted_on "${hosts_name[i]}" && echo yes || echo no)" "$d"
done

# A node lost: host 2's task holds after 2 results, then every process of
# host 2 is killed (slurmd, slurmstepd, the task). With JobRequeue=0 its
# task fails once Slurm marks the node down.
stand_in_mode hold 2 "${hosts_name[2]}"
d=$runs/lost
slurm "$progress" --parts 60 --tasks 6 --dir "$d" --wait >"$work/lost.out" 2>"$work/lost.err" &
run=$!
started_add "$run"
if stand_in_wait_held; then
    hosts_kill 2
    lost_at=$SECONDS
    wait_bounded 300 "$run"
    status=$?
    echo "note: the count ended $((SECONDS - lost_at)) s after the node was lost"
    check "node lost: no total, status 1" "1:" "$status:$(cat "$work/lost.out")" "$work/lost.err" "$d"
    check "node lost: the parts without a count named" 1 \
        "$(grep -c 'parts without a count:' "$work/lost.err")"
    check "node lost: the node is down" yes \
        "$(case $(sinfo -h -N -n "${hosts_name[2]}" -o %T) in *down*) echo yes ;; *) echo no ;; esac)"
    stand_in_mode real
    cluster_wait_for 60 eval '[ -z "$(squeue -h -o %i)" ]'
    check "node lost: the queue emptied" 0 $? "$d"
    before=$(slurm --status "$d" | sed -n 1p | cut -d ' ' -f 1)
    out=$(slurm "$progress" --dir "$d" --resume --wait 2>"$work/err")
    check "node lost, resumed: the total" "$(direct "$progress")" "$out" "$work/err" "$d"
    check "node lost, resumed: only the parts without a count" "$(($(parts_of "$d") - before))" \
        "$(sed -n 's/^count-with-slurm: counting \([0-9]*\) of .*/\1/p' "$work/err")"
else
    check "node lost: the stand-in was held" yes no "$work/lost.err" "$d"
    kill -9 "$run"
    wait "$run"
fi

checks_end
