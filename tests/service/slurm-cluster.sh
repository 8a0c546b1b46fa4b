# A single-node Slurm cluster of this machine, for the tests only: munged
# with a key, socket, pid and log files of its own, slurmctld and slurmd on
# ports of their own, and a slurm.conf that needs no cgroups, all in one
# folder. The controller and the node are addressed by 127.0.0.1, so that
# nothing depends on this machine's host name resolving. Daemons already
# running here are left alone: only the ones started here are stopped, each
# by its own pid.
#
#   . slurm-cluster.sh
#   cluster_start DIR     # then SLURM_CONF is exported; fails after 60 s
#   cluster_slurmd_stop   # stops the node's slurmd (its job steps go on)
#   cluster_slurmd_start  # starts it again
#   cluster_stop          # stops what cluster_start started
# shellcheck shell=bash

cluster_pids=()

cluster_free_port() {
    local port
    for _ in $(seq 200); do
        port=$((20000 + RANDOM % 20000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

cluster_wait_for() {  # cluster_wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

cluster_start() {
    local dir=$1 host cpus ctld_port slurmd_port
    mkdir -p "$dir"/{munge,state,spool,log}
    dir=$(cd "$dir" && pwd)
    cluster_dir=$dir
    host=$(hostname -s)
    cpus=$(nproc)
    ctld_port=$(cluster_free_port) && slurmd_port=$(cluster_free_port) || return 1

    dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
    chmod 0400 "$dir/munge/munge.key"
    chmod 0711 "$dir/munge"
    munged --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/munge.socket" \
        --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" \
        --seed-file="$dir/munge/munge.seed" --foreground >"$dir/log/munged.out" 2>&1 &
    cluster_pids+=($!)
    cluster_wait_for 15 test -S "$dir/munge/munge.socket" || { echo "munged did not start" >&2; return 1; }

    cat >"$dir/slurm.conf" <<CONF
ClusterName=sudokutest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
MaxArraySize=1001
SlurmdParameters=config_overrides
SchedulerParameters=sched_interval=1,bf_interval=1
MessageTimeout=30
SlurmdTimeout=20
NodeName=$host NodeAddr=127.0.0.1 NodeHostname=$host CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF=$dir/slurm.conf
    slurmctld -D -i -f "$SLURM_CONF" >"$dir/log/slurmctld.out" 2>&1 &
    cluster_pids+=($!)
    cluster_host=$host
    cluster_slurmd_start || return 1
    if ! cluster_wait_for 60 cluster_node_ready "$host"; then
        echo "the cluster did not come up within 60 s; its logs:" >&2
        tail -n 20 "$dir"/log/* >&2
        return 1
    fi
}

cluster_slurmd_start() {
    slurmd -D -N "$cluster_host" -f "$SLURM_CONF" >>"$cluster_dir/log/slurmd.out" 2>&1 &
    cluster_slurmd_pid=$!
    cluster_pids+=("$cluster_slurmd_pid")
}

cluster_slurmd_stop() {
    kill "$cluster_slurmd_pid" 2>/dev/null
    cluster_wait_for 20 eval '! kill -0 "$cluster_slurmd_pid"'
    wait "$cluster_slurmd_pid" 2>/dev/null
}

cluster_node_ready() {
    sinfo -h -N -n "$1" -o '%T' 2>/dev/null | grep -qE '^(idle|mixed|allocated)'
}

cluster_stop() {
    # Jobs first: a job step whose controller is gone would linger.
    if [ ${#cluster_pids[@]} -gt 0 ] && [ -n "${SLURM_CONF:-}" ]; then
        scancel --full --quiet --state=PENDING,RUNNING --user=root 2>/dev/null || true
        cluster_wait_for 20 test -z "$(squeue -h -o %i 2>/dev/null)" || true
    fi
    local pid
    for pid in "${cluster_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${cluster_pids[@]}"; do
        # Each daemon gets 10 s to end, then it is killed.
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.2
        done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    cluster_pids=()
}
