# A Slurm cluster for the tests only: munged with a key, socket, pid and
# log files of its own, slurmctld and the nodes' slurmd on ports of their
# own, and a slurm.conf that needs no cgroups, all in one folder. By
# default it is one node, this machine, and the controller and the node
# are addressed by 127.0.0.1, so that nothing depends on this machine's
# host name resolving. Given the controller's address and a list of nodes
# (NAME=ADDRESS, one CPU each), it is a cluster of those: each node's
# slurmd is started by the caller's cluster_run_node (see below), on
# another host. Daemons already running here are left alone: only the
# ones started here are stopped, each by its own pid.
#
#   . slurm-cluster.sh
#   cluster_start DIR [CONTROLLER_ADDRESS NAME=ADDRESS...]
#                         # then SLURM_CONF is exported; fails after 60 s
#   cluster_slurmd_stop [K]   # stops node K's slurmd (its job steps go on)
#   cluster_slurmd_start [K]  # starts it again (K: 1 by default)
#   cluster_ctld_stop     # kills slurmctld (the controller lost)
#   cluster_stop          # stops what cluster_start started
#
# Settings, read by cluster_start: CLUSTER_SLURMD_TIMEOUT (seconds until a
# silent node is marked down; 20 by default) and CLUSTER_JOB_REQUEUE
# (JobRequeue: 1, Slurm's default, puts the jobs of a node that went down
# back in the queue; 0 lets them fail), CLUSTER_NODE_CPUS (the CPUs of each
# named node; 1 by default).
#
# Needs check.sh (proc_start_time), sourced first.
#
# cluster_run_node K COMMAND... (defined by the caller, for a list of
# nodes) starts COMMAND, slurmd, on node K in the background and sets
# cluster_node_pid. The node must see the cluster's folder and
# $cluster_spool at their paths.
# shellcheck shell=bash

cluster_pids=()  # "PID:START": a daemon and its start time (proc_start_time)

cluster_started() {  # cluster_started PID: keeps the daemon PID to stop
    cluster_pids+=("$1:$(proc_start_time "$1" || echo gone)")
}

# Whether the daemon of an entry PID:START still runs (its pid, with the
# same start time: not a later process that reuses the pid).
cluster_alive() {  # cluster_alive PID:START
    [ "$(proc_start_time "${1%%:*}")" = "${1#*:}" ]
}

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

cluster_start() {  # cluster_start DIR [CONTROLLER_ADDRESS NAME=ADDRESS...]
    local dir=$1 address=${2:-127.0.0.1} host cpus ctld_port slurmd_port node name k
    shift
    [ $# -eq 0 ] || shift
    mkdir -p "$dir"/{munge,state,log,run}
    dir=$(cd "$dir" && pwd)
    cluster_dir=$dir
    # The nodes' spool holds Unix sockets named after the node, twice, and
    # a socket's path has 108 bytes at most: a short folder of its own,
    # removed by cluster_stop (a node must see it too: cluster_spool).
    cluster_spool=$(mktemp -d /tmp/sspool.XXXXXX) || return 1
    host=$(hostname -s)
    if [ $# -eq 0 ]; then
        set -- "$host=127.0.0.1"
        cpus=$(nproc)
    else
        cpus=${CLUSTER_NODE_CPUS:-1}
    fi
    cluster_nodes=()
    cluster_host=${1%%=*}  # the first node
    for node in "$@"; do
        cluster_nodes+=("${node%%=*}")
        mkdir -p "$cluster_spool/${node%%=*}"
    done
    ctld_port=$(cluster_free_port) && slurmd_port=$(cluster_free_port) || return 1

    dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
    chmod 0400 "$dir/munge/munge.key"
    chmod 0711 "$dir/munge"
    munged --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/munge.socket" \
        --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" \
        --seed-file="$dir/munge/munge.seed" --foreground >"$dir/log/munged.out" 2>&1 &
    cluster_started $!
    cluster_wait_for 15 test -S "$dir/munge/munge.socket" || { echo "munged did not start" >&2; return 1; }

    {
        cat <<CONF
ClusterName=sudokutest
SlurmctldHost=$host($address)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$cluster_spool/%n
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd-%n.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd-%n.log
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
SlurmdTimeout=${CLUSTER_SLURMD_TIMEOUT:-20}
CONF
        [ -z "${CLUSTER_JOB_REQUEUE:-}" ] || echo "JobRequeue=$CLUSTER_JOB_REQUEUE"
        for node in "$@"; do
            name=${node%%=*}
            echo "NodeName=$name NodeAddr=${node#*=} NodeHostname=$name CPUs=$cpus State=UNKNOWN"
        done
        echo "PartitionName=test Nodes=$(IFS=,; echo "${cluster_nodes[*]}") Default=YES MaxTime=INFINITE State=UP"
    } >"$dir/slurm.conf"
    export SLURM_CONF=$dir/slurm.conf
    slurmctld -D -i -f "$SLURM_CONF" >"$dir/log/slurmctld.out" 2>&1 &
    cluster_started $!
    cluster_ctld=${cluster_pids[-1]}
    for k in "${!cluster_nodes[@]}"; do
        cluster_slurmd_start $((k + 1)) || return 1
    done
    for name in "${cluster_nodes[@]}"; do
        if ! cluster_wait_for 60 cluster_node_ready "$name"; then
            echo "node $name did not come up within 60 s; the cluster's logs:" >&2
            tail -n 20 "$dir"/log/* >&2
            return 1
        fi
    done
}

cluster_slurmd_start() {  # cluster_slurmd_start [K]
    local k=${1:-1} name=${cluster_nodes[${1:-1} - 1]}
    if [ "$name" != "$(hostname -s)" ] && declare -F cluster_run_node >/dev/null; then
        cluster_run_node "$k" slurmd -D -N "$name" -f "$SLURM_CONF" || return 1
    else
        slurmd -D -N "$name" -f "$SLURM_CONF" >>"$cluster_dir/log/slurmd-$name.out" 2>&1 &
        cluster_node_pid=$!
    fi
    cluster_started "$cluster_node_pid"
    cluster_slurmd_pid[k]=${cluster_pids[-1]}
}

cluster_ctld_stop() {  # stops slurmctld: the controller gone
    ! cluster_alive "$cluster_ctld" || kill -9 "${cluster_ctld%%:*}"
    cluster_wait_for 20 eval "! cluster_alive $cluster_ctld"
}

cluster_slurmd_stop() {  # cluster_slurmd_stop [K]
    local entry=${cluster_slurmd_pid[${1:-1}]}
    ! cluster_alive "$entry" || kill "${entry%%:*}"
    cluster_wait_for 20 eval "! cluster_alive $entry"
}

# The pids of the slurmstepd processes of this cluster's nodes.
cluster_stepds() {
    local fd
    [ -n "${cluster_spool:-}" ] || return 0
    for fd in /proc/[0-9]*/fd/*; do
        case $(readlink "$fd" 2>/dev/null) in
            "$cluster_spool"/*)
                fd=${fd#/proc/}
                [ "$(cat "/proc/${fd%%/*}/comm" 2>/dev/null)" = slurmstepd ] && echo "${fd%%/*}" ;;
        esac
    done | sort -u
}

cluster_node_ready() {
    [[ $(sinfo -h -N -n "$1" -o '%T' 2>/dev/null) =~ ^(idle|mixed|allocated) ]]
}

cluster_stop() {
    # Jobs first: a job step whose controller is gone would linger.
    if [ ${#cluster_pids[@]} -gt 0 ] && [ -n "${SLURM_CONF:-}" ]; then
        scancel --full --quiet --state=PENDING,RUNNING --user=root 2>/dev/null || true
        cluster_wait_for 20 eval '[ -z "$(squeue -h -o %i 2>/dev/null)" ]' || true
    fi
    local entry
    # The job steps' slurmstepd, which slurmd leaves running on their own:
    # each has its node's spool folder (of this cluster only) open.
    for entry in $(cluster_stepds); do
        cluster_started "$entry"
    done
    for entry in "${cluster_pids[@]}"; do
        ! cluster_alive "$entry" || kill "${entry%%:*}" 2>/dev/null
    done
    for entry in "${cluster_pids[@]}"; do
        # Each daemon gets 10 s to end, then it is killed.
        cluster_wait_for 10 eval "! cluster_alive $entry"
        ! cluster_alive "$entry" || kill -9 "${entry%%:*}" 2>/dev/null
    done
    cluster_pids=()
    [ -z "$(cluster_stepds)" ] || echo "slurmstepd of the test cluster left: $(cluster_stepds)" >&2
    [ -z "${cluster_spool:-}" ] || rm -rf "$cluster_spool"
    cluster_spool=
}
