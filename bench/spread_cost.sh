#!/usr/bin/env bash
# What spreading one board costs: the board counted by one job of all this
# machine's threads, then by count-with-parallel over two ssh test hosts
# and by count-with-slurm on a test cluster of those two hosts (network
# namespaces on this machine: see tests/service/test-hosts.sh), side by
# side in one run. The hosts share this machine's CPUs, so spreading
# cannot be faster here than the one job; the figures say what it costs:
# each run's wall seconds, and the CPU seconds of its batch_solver jobs
# (each job run under GNU time on its host), with their ratios to the one
# job's. Every total must be the one job's.
#
# Usage (as root): bench/spread_cost.sh BIN_DIR BOARD [OUT]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin_dir=$(cd "$1" && pwd)
board=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
out=${3:-/dev/stdout}
here=$root/tests/service
# (In a network namespace of its own: the hosts' bridge and ports are this run's.)
if [ -z "${SUDOKU_TEST_NET:-}" ] && unshare --net true 2>/dev/null; then
    exec unshare --net env SUDOKU_TEST_NET=own bash -c 'ip link set lo up && exec bash "$0" "$@"' \
        "$0" "$@"
fi
. "$here/check.sh"
. "$here/mounts.sh"
. "$here/test-hosts.sh"
work=$(mktemp -d)
trap 'cluster_stop 2>/dev/null; hosts_stop; rm -rf "$work"' EXIT

say() { printf 'spread_cost: %s\n' "$*" >&2; }

# cpu_of FILE...: the user + system seconds that GNU time wrote there.
cpu_of() { cat "$@" 2>/dev/null | awk '{ s += $1 + $2 } END { printf "%.1f", s }'; }

# timed NAME COMMAND...: runs COMMAND, keeps its wall seconds and its
# standard output's last line.
timed() {
    local name=$1 start end
    shift
    start=$(date +%s.%N)
    "$@" >"$work/$name.out" 2>"$work/$name.err"
    end=$(date +%s.%N)
    wall[$name]=$(echo "$end - $start" | bc)
    total[$name]=$(tail -n 1 "$work/$name.out" | sed 's/ solutions found\.$//; s/^.*\t//')
}
declare -A wall total cpu

# --- One job of every thread here.
mkdir -p "$work/one"
timed one /usr/bin/time -f '%U %S' -o "$work/one/cpu" "$bin_dir/batch_solver" --threads 0 "$board"
cpu[one]=$(cpu_of "$work/one/cpu")
say "one job: ${wall[one]} s, ${cpu[one]} CPU s, ${total[one]}"

# --- Two ssh hosts, each batch_solver under GNU time.
hosts_start 2 "$work/hosts" || { say "no test hosts here"; exit 77; }
for i in 1 2; do
    host=$work/hosts/host-$i
    mkdir -p "$host/real"
    cp "$bin_dir/batch_solver" "$host/real/batch_solver"
    printf '#!/usr/bin/env bash\nexec /usr/bin/time -a -f "%%U %%S" -o %s/cpu %s/real/batch_solver "$@"\n' \
        "$host" "$host" >"$host/bin/batch_solver"
    chmod +x "$host/bin/batch_solver"
    hosts_sshd "$i" || { say "no sshd on host $i"; exit 1; }
done
h1=${hosts_address[1]} h2=${hosts_address[2]}
printf '#!/usr/bin/env bash\nexec %s "$@"\n' "$hosts_ssh" >"$work/ssh"
chmod +x "$work/ssh"
export PARALLEL_SSH=$work/ssh SUDOKU_BIN_DIR=$bin_dir
timed ssh bash "$root/counting/scripts/count-with-parallel.sh" "$board" --dir "$work/ssh-run" \
    -- --sshlogin "$h1,$h2"
cpu[ssh]=$(cpu_of "$work"/hosts/host-*/cpu)
say "two ssh hosts: ${wall[ssh]} s, ${cpu[ssh]} CPU s, ${total[ssh]}"

# --- Slurm on the two hosts, CPUs as many as this machine's each.
if mountpoint -q /sys/fs/cgroup && command -v slurmctld >/dev/null; then
    . "$here/slurm-cluster.sh"
    runs=$work/runs programs=$work/programs
    mkdir -p "$runs" "$programs/real"
    cp "$bin_dir/board_splitter" "$bin_dir/count_results" "$bin_dir/board_estimate" "$programs/"
    cp "$bin_dir/batch_solver" "$programs/real/"
    printf '#!/usr/bin/env bash\nexec /usr/bin/time -a -f "%%U %%S" -o %s/slurm-cpu.$$ %s/real/batch_solver "$@"\n' \
        "$runs" "$programs" >"$programs/batch_solver"
    chmod +x "$programs/batch_solver"
    cluster_run_node() {  # cluster_run_node K COMMAND...
        local k=$1
        shift
        hosts_run "$k" --keep "$runs" --keep "$work/cluster" --keep "$cluster_spool" \
            --keep "$programs" -- "$@" >>"$work/cluster/log/slurmd-$k.out" 2>&1
        cluster_node_pid=$hosts_pid
    }
    export CLUSTER_NODE_CPUS
    CLUSTER_NODE_CPUS=$(nproc)
    if cluster_start "$work/cluster" "$hosts_bridge_address" \
        "${hosts_name[1]}=$h1" "${hosts_name[2]}=$h2"; then
        SUDOKU_BIN_DIR=$programs timed slurm bash "$root/counting/scripts/count-with-slurm.sh" \
            "$board" --dir "$runs/run" --wait
        cpu[slurm]=$(cpu_of "$runs"/slurm-cpu.*)
        say "Slurm: ${wall[slurm]} s, ${cpu[slurm]} CPU s, ${total[slurm]}"
    else
        say "the test cluster did not come up"
    fi
fi

{
    python3 "$root/bench/header.py" "$bin_dir"
    echo "board: ${board#"$root"/} ($(nproc) CPUs here; the hosts share them)"
    echo
    printf '%-22s %10s %8s %10s %8s  %s\n' way "wall s" "/one" "job CPU s" "/one" total
    for way in one ssh slurm; do
        [ -n "${wall[$way]:-}" ] || continue
        printf '%-22s %10.1f %8.2f %10.1f %8.2f  %s\n' "$way" "${wall[$way]}" \
            "$(echo "${wall[$way]} / ${wall[one]}" | bc -l)" "${cpu[$way]}" \
            "$(echo "${cpu[$way]} / ${cpu[one]}" | bc -l)" "${total[$way]}"
    done
    echo
    echo "(one: batch_solver --threads 0 here; ssh: count-with-parallel.sh over two test hosts;"
    echo " slurm: count-with-slurm.sh --wait on a test cluster of those two hosts; job CPU:"
    echo " the user and system seconds of every batch_solver job, by GNU time on its host)"
} >"$out"
status=0
for way in ssh slurm; do
    if [ -n "${total[$way]:-}" ] && [ "${total[$way]}" != "${total[one]}" ]; then
        say "DISAGREE: $way gave ${total[$way]}, the one job ${total[one]}"
        status=1
    fi
done
exit $status
