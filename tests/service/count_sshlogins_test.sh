#!/usr/bin/env bash
# count-with-parallel's reading of the options it hands to GNU parallel
# (read_machines): whether jobs run on other machines, the job slots of
# every form of sshlogin, and the options the user chose himself. The
# script is sourced: its functions only, no run.
# Usage: count_sshlogins_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/check.sh"
. "$source_dir/counting/scripts/count-with-parallel.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
printf '%s\n' '4/host1' '# a comment' '' 'host2' >"$work/logins"

# A row: NAME, then "REMOTE SLOTS OWN_SSH OWN_DELAY OWN_RETRIES", then the options.
row() {
    local name=$1 expected=$2
    shift 2
    read_machines "$@"
    check "$name" "$expected" "$remote $slots $own_ssh $own_delay $own_retries"
}
row "no sshlogin: this machine" "0 0 0 0 0" -j 3 --bar
row "-S N/HOST" "1 4 0 0 0" -S 4/host1
row "-SN/HOST" "1 3 0 0 0" -S3/host1
row "--sshlogin a list" "1 6 0 0 0" --sshlogin 4/host1,2/host2
row "--sshlogin=" "1 3 0 0 0" --sshlogin=3/host1
row "a host without N: this machine's cores" "1 $cores 0 0 0" -S host1
row "two hosts without N" "1 $((2 * cores)) 0 0 0" -S host1,host2
row "':' is this machine" "1 $((cores + 2)) 0 0 0" -S :,2/host1
row "a group's prefix" "1 4 0 0 0" -S @group/4/host1
row "-S given twice" "1 5 0 0 0" -S 4/host1 -S 1/host2
row "--slf FILE: comments and blank lines left out" "1 $((4 + cores)) 0 0 0" --slf "$work/logins"
row "--sshloginfile=FILE" "1 $((4 + cores)) 0 0 0" --sshloginfile="$work/logins"
row "the user's --ssh, --sshdelay and --retries" "1 2 1 1 1" \
    -S 2/host1 --ssh "ssh -p 2222" --sshdelay 0.5 --retries 2
row "the = forms of the user's own" "1 2 1 1 1" -S 2/host1 --ssh=ssh --sshdelay=1 --retries=1
checks_end
