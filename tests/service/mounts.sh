# Mount namespaces for the tests, also where / is not a mount point (a
# chroot, as package builders use).
#
#   . mounts.sh
#   mounts_choose [PROBE_DIR]   # sets mounts_propagation, for unshare's
#                               # --propagation; status 77 with a message
#                               # when no mount of a namespace can be kept
#                               # from reaching this machine
#   mounts_isolate              # a script for bash -c, run first in each
#                               # new namespace
#   mounts_own TAG              # the lines of /proc/self/mountinfo of
#                               # tmpfs mounts whose source starts with TAG
#
# Where / is a mount point, a new namespace makes every mount private
# first, so that nothing mounted in it reaches this machine. In a chroot /
# is not a mount point and cannot be made private: the namespace keeps the
# propagation it has, every mount it can see is made a slave (the script
# mounts_isolate), and what is left is the mount that holds / (outside the
# chroot, out of reach). A probe mount in a throwaway namespace tells
# whether that one passes mounts on: if the probe shows here, status 77.
# shellcheck shell=bash

# shellcheck disable=SC2016
mounts_isolate='
while read -r _ _ _ _ point _; do
    mount --make-slave "$(printf "%b" "$point")" 2>/dev/null || true
done </proc/self/mountinfo'

mounts_own() {  # mounts_own TAG
    awk -v tag=" - tmpfs $1" 'index($0, tag) > 0' /proc/self/mountinfo
}

mounts_choose() {  # mounts_choose [PROBE_DIR]
    local probe=${1:-/mnt}
    if unshare --mount --propagation private true 2>/dev/null; then
        mounts_propagation=private
        return 0
    fi
    if ! unshare --mount --propagation unchanged \
        bash -c "$mounts_isolate"'; mount -t tmpfs mounts-probe "$1"' _ "$probe"; then
        echo "no mount namespace can be made here" >&2
        return 77
    fi
    if [ -n "$(mounts_own mounts-probe)" ]; then
        umount "$probe"
        echo "/ is not a mount point, and the mount that holds it passes mounts on" \
            "(shared): a namespace's mounts would reach this machine" >&2
        return 77
    fi
    mounts_propagation=unchanged
}
