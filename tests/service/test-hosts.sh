# Test hosts on this machine, for the tests only: each host is a network
# namespace with an address of its own on a bridge of its own, and every
# daemon started in it gets the host's name (a UTS namespace) and a mount
# namespace in which the trees of this machine that the test names are
# hidden under empty tmpfs mounts (and /tmp and /run too), but for the
# folders it is told to keep. Nothing of the machine's set-up is used: the
# hosts are reached by address, and the addresses come from a /24 of
# 10.0.0.0/8 that no route or address of this machine touches.
#
#   . test-hosts.sh
#   hosts_start N DIR       # the bridge and N hosts; status 77 (with a
#                           # message) where namespaces cannot be made.
#                           # Sets hosts_bridge_address, hosts_address[I]
#                           # and hosts_name[I] for I = 1..N
#   hosts_hide PATH...      # the trees to hide in every host from now on
#   hosts_run I [--keep PATH]... [--bin PATH] -- COMMAND...
#                           # COMMAND in host I, in the background (its pid
#                           # in hosts_pid); --bin PATH becomes its
#                           # /usr/local/bin, on every PATH there
#   hosts_sshd I [MAXSTARTUPS]  # an sshd of host I on port 2222 with keys
#                           # of its own, the programs in DIR/host-I/bin;
#                           # sets hosts_ssh: an ssh command that reaches
#                           # every host as root
#   hosts_link_down I, hosts_link_up I   # cut and mend host I's link
#   hosts_kill I            # kills every process of host I (a machine gone)
#   hosts_stop              # kills every process of every host, deletes
#                           # the namespaces, the links and the bridge, and
#                           # fails when any is left
# Needs mounts.sh (sourced first).
# shellcheck shell=bash

hosts_count=0
hosts_made_bridge=
hosts_hidden=()
hosts_namespaces=()
hosts_links=()

hosts_say() { printf 'test-hosts: %s\n' "$*" >&2; }

hosts_wait_for() {  # hosts_wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# A /24 of 10.0.0.0/8 that no route and no address of this machine
# overlaps, as "10.A.B"; fails when 50 tries find none.
hosts_free_prefix() {
    local candidate used
    used=$( { ip -4 route show table all; ip -4 addr show; } 2>/dev/null |
        grep -oE '([0-9]+\.){3}[0-9]+(/[0-9]+)?')
    for _ in $(seq 50); do
        candidate="10.$((RANDOM % 254 + 1)).$((RANDOM % 254 + 1))"
        if ! awk -v c="$candidate" '
            function value(a,    p) { split(a, p, "."); return ((p[1] * 256 + p[2]) * 256 + p[3]) * 256 + p[4] }
            BEGIN { lo = value(c ".0"); hi = lo + 255 }
            {
                split($0, f, "/"); len = f[2] == "" ? 32 : f[2] + 0
                if (len == 0) next   # the default route: every address, no address in use
                size = 2 ^ (32 - len); net = int(value(f[1]) / size) * size
                if (net <= hi && net + size - 1 >= lo) { found = 1; exit }
            }
            END { exit !found }' <<<"$used"; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

# COMMAND in host I's network namespace only. (ip -n would also make / a
# slave mount first, which fails where / is not a mount point: a chroot.)
hosts_in() {  # hosts_in I COMMAND...
    local i=$1
    shift
    nsenter --net="/run/netns/${hosts_tag}h$i" -- "$@"
}

# The mounts of the test hosts that reached this machine: none, unless
# their namespaces pass mounts on.
hosts_own_mounts() { mounts_own "${SUDOKU_MOUNT_TAG:-test-host}-"; }

hosts_start() {  # hosts_start N DIR
    local n=$1 i ns link peer tag status
    if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null || ! command -v nsenter >/dev/null; then
        hosts_say "not root, or no ip/nsenter: no test hosts"
        return 77
    fi
    mkdir -p "$2" && hosts_dir=$(cd "$2" && pwd) || return 1
    if [ -n "$(hosts_own_mounts)" ]; then
        hosts_say "mounts of earlier test hosts are left on this machine:"
        hosts_own_mounts >&2
        return 1
    fi
    mounts_choose || { hosts_say "no test hosts"; return 77; }
    # ip netns add mounts /run/netns once; it is unmounted again at the end
    # when it was not there before.
    hosts_netns_mounted=0
    mountpoint -q /run/netns 2>/dev/null && hosts_netns_mounted=1
    hosts_prefix=$(hosts_free_prefix) || { hosts_say "no free /24 in 10.0.0.0/8"; return 77; }
    # Names unique to this run, short enough for a link (15 characters).
    tag=st$(printf '%05d' $(($$ % 100000)))
    hosts_tag=$tag
    if ! ip link add "${tag}br" type bridge 2>/dev/null; then
        hosts_say "cannot make a bridge (no CAP_NET_ADMIN?): no test hosts"
        return 77
    fi
    hosts_made_bridge=${tag}br
    hosts_bridge_address=$hosts_prefix.1
    ip addr add "$hosts_bridge_address/24" dev "${tag}br" && ip link set "${tag}br" up || return 1
    for ((i = 1; i <= n; i++)); do
        ns=${tag}h$i link=${tag}v$i peer=${tag}p$i
        if ! ip netns add "$ns" 2>/dev/null; then
            hosts_say "cannot make a network namespace (no CAP_SYS_ADMIN?): no test hosts"
            return 77
        fi
        hosts_namespaces+=("$ns")
        ip link add "$link" type veth peer name "$peer" || return 1
        hosts_links+=("$link")
        ip link set "$peer" netns "$ns" &&
            ip link set "$link" master "${tag}br" up &&
            hosts_in "$i" ip link set lo up &&
            hosts_in "$i" ip link set "$peer" name eth0 &&
            hosts_in "$i" ip addr add "$hosts_prefix.$((10 + i))/24" dev eth0 &&
            hosts_in "$i" ip link set eth0 up || return 1
        hosts_address[i]=$hosts_prefix.$((10 + i))
        hosts_name[i]=host$i-$tag
        mkdir -p "$hosts_dir/host-$i/bin"
    done
    hosts_count=$n
}

hosts_hide() {  # hosts_hide PATH...
    local path
    for path in "$@"; do
        hosts_hidden+=("$(cd "$path" && pwd)")
    done
}

# The set-up of a host's process, run by bash -c (a file would be hidden
# while bash still reads it): the host's name, the kept folders put aside,
# /usr/local/bin, then every hidden tree, /tmp and /run covered, then the
# kept folders back in their places; then COMMAND.
# shellcheck disable=SC2016
hosts_setup='
name=$1 propagation=$2 isolate=$3; shift 3
keeps=() hides=() bin=
while [ "$1" != -- ]; do
    case $1 in
        --keep) keeps+=("$2") ;;
        --hide) hides+=("$2") ;;
        --bin) bin=$2 ;;
    esac
    shift 2
done
shift
[ "$propagation" = private ] || eval "$isolate"
set -e
hostname "$name"
mount -t tmpfs "${SUDOKU_MOUNT_TAG:-test-host}-keep" /mnt
for i in "${!keeps[@]}"; do
    mkdir -p "/mnt/$i"
    mount --bind "${keeps[$i]}" "/mnt/$i"
done
[ -z "$bin" ] || mount --bind "$bin" /usr/local/bin
for hide in "${hides[@]}" /tmp /run; do
    [ ! -d "$hide" ] || mount -t tmpfs "${SUDOKU_MOUNT_TAG:-test-host}-hidden" "$hide"
done
for i in "${!keeps[@]}"; do
    mkdir -p "${keeps[$i]}"
    mount --bind "/mnt/$i" "${keeps[$i]}"
done
mkdir -p /run/sshd
cd /
exec "$@"'

hosts_run() {  # hosts_run I [--keep PATH]... [--bin PATH] -- COMMAND...
    local i=$1 options=() hide
    shift
    while [ "$1" != -- ]; do
        options+=("$1" "$2")
        shift 2
    done
    shift
    for hide in "${hosts_hidden[@]}"; do
        options+=(--hide "$hide")
    done
    nsenter --net="/run/netns/${hosts_tag}h$i" -- unshare --uts --mount --propagation "$mounts_propagation" -- \
        bash -c "$hosts_setup" test-host "${hosts_name[i]}" "$mounts_propagation" "$mounts_isolate" \
        "${options[@]}" -- "$@" &
    hosts_pid=$!
    disown "$hosts_pid"  # stopped by hosts_kill, by pid; no job report
}

# The client's side: a key, the hosts' keys, and an ssh command that uses
# only these (no file of this machine's ssh set-up).
hosts_ssh_client() {
    [ -f "$hosts_dir/client_key" ] ||
        ssh-keygen -q -t ed25519 -N '' -f "$hosts_dir/client_key" || return 1
    cat >"$hosts_dir/ssh_config" <<CONF
Host *
    User root
    Port 2222
    IdentityFile $hosts_dir/client_key
    IdentitiesOnly yes
    UserKnownHostsFile $hosts_dir/known_hosts
    GlobalKnownHostsFile /dev/null
    StrictHostKeyChecking yes
    BatchMode yes
    LogLevel ERROR
CONF
    hosts_ssh="ssh -F $hosts_dir/ssh_config"
}

hosts_sshd() {  # hosts_sshd I [MAXSTARTUPS]
    local i=$1 max=${2:-} host=$hosts_dir/host-$1
    command -v /usr/sbin/sshd >/dev/null || { hosts_say "no sshd (openssh-server)"; return 77; }
    hosts_ssh_client || return 1
    [ -f "$host/ssh_host_ed25519_key" ] ||
        ssh-keygen -q -t ed25519 -N '' -f "$host/ssh_host_ed25519_key" || return 1
    cp "$hosts_dir/client_key.pub" "$host/authorized_keys"
    {
        echo "Port 2222"
        echo "ListenAddress ${hosts_address[i]}"
        echo "HostKey $host/ssh_host_ed25519_key"
        echo "AuthorizedKeysFile $host/authorized_keys"
        echo "PidFile none"
        echo "UsePAM no"
        echo "PermitRootLogin prohibit-password"
        echo "PasswordAuthentication no"
        echo "KbdInteractiveAuthentication no"
        echo "StrictModes no"
        [ -z "$max" ] || echo "MaxStartups $max"
    } >"$host/sshd_config"
    printf '[%s]:2222 %s\n' "${hosts_address[i]}" "$(cut -d ' ' -f 1,2 "$host/ssh_host_ed25519_key.pub")" \
        >>"$hosts_dir/known_hosts"
    hosts_run "$i" --keep "$host" --bin "$host/bin" -- \
        /usr/sbin/sshd -D -e -f "$host/sshd_config" 2>>"$host/sshd.log"
    # shellcheck disable=SC2086  # hosts_ssh is a command line
    if ! hosts_wait_for 20 $hosts_ssh "${hosts_address[i]}" true; then
        hosts_say "the sshd of host $i did not answer within 20 s:"
        tail -n 5 "$host/sshd.log" >&2
        return 1
    fi
}

hosts_link_down() { ip link set "${hosts_tag}v$1" down; }
hosts_link_up() { ip link set "${hosts_tag}v$1" up; }

hosts_kill() {  # hosts_kill I
    local ns=${hosts_tag}h$1 pid pids
    for _ in $(seq 100); do
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] || return 0
        for pid in $pids; do
            kill -9 "$pid" 2>/dev/null
        done
        sleep 0.1
    done
    hosts_say "processes of $ns still alive: $(ip netns pids "$ns" | tr '\n' ' ')"
    return 1
}

hosts_stop() {
    local i ns link left=0
    for ((i = 1; i <= hosts_count; i++)); do
        hosts_kill "$i" || left=1
    done
    for ns in "${hosts_namespaces[@]}"; do
        ip netns del "$ns" 2>/dev/null
    done
    for link in "${hosts_links[@]}"; do
        ! ip link show "$link" >/dev/null 2>&1 || ip link del "$link"
    done
    [ -z "$hosts_made_bridge" ] || ip link del "$hosts_made_bridge" 2>/dev/null
    for ns in "${hosts_namespaces[@]}"; do
        [ ! -e "/run/netns/$ns" ] || { hosts_say "namespace $ns left"; left=1; }
    done
    for link in "${hosts_links[@]}" $hosts_made_bridge; do
        ! ip link show "$link" >/dev/null 2>&1 || { hosts_say "link $link left"; left=1; }
    done
    if [ "${hosts_netns_mounted:-1}" -eq 0 ] && [ -z "$(ls -A /run/netns 2>/dev/null)" ]; then
        umount /run/netns 2>/dev/null
    fi
    if [ -n "$(hosts_own_mounts)" ]; then
        hosts_say "mounts of the test hosts reached this machine:"
        hosts_own_mounts >&2
        left=1
    fi
    hosts_namespaces=() hosts_links=() hosts_made_bridge='' hosts_count=0
    return "$left"
}
