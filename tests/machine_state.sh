#!/usr/bin/env bash
# What the suite must leave as it found it: the mode and owner of the
# machine's temporary folders (a test that chmods a parent it does not own
# would drop /tmp's sticky bit) and the mounts of the test hosts. Run first
# with "record", which writes them to STATE, and last with "compare".
# Usage: machine_state.sh record|compare STATE
set -uo pipefail
state() {
    local folder
    for folder in /tmp "${TMPDIR:-/tmp}"; do
        stat -c "$folder %a %U:%G" "$folder"
    done
    # (Only this build's: SUDOKU_MOUNT_TAG names its test hosts' mounts, so
    # that a suite of another build running beside it changes nothing here.)
    echo "test host mounts: $(grep -c -F " - tmpfs ${SUDOKU_MOUNT_TAG:-test-host}-" /proc/self/mountinfo)"
}
case ${1:-} in
    record) state >"$2" && cat "$2" ;;
    compare)
        if ! diff -u "$2" <(state); then
            echo "FAILED: the suite changed the machine (before: -, after: +)"
            exit 1
        fi
        echo "unchanged:" && cat "$2" ;;
    *) echo "usage: machine_state.sh record|compare STATE" >&2; exit 2 ;;
esac
