#!/usr/bin/env bash
# count-with-parallel's reading of the options it hands to GNU parallel
# (read_machines): whether jobs run on other machines and which options the
# user chose himself; and the options of the one job on this machine
# (drop_machines), every sshlogin option gone and the rest kept. The hosts
# and their slots are GNU parallel's to read: the script only names the
# options. The script is sourced: its functions only, no run.
# Usage: count_sshlogins_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/check.sh"
. "$source_dir/counting/scripts/count-with-parallel.sh"

# A row: NAME, then "REMOTE OWN_SSH OWN_DELAY OWN_RETRIES", then the options.
row() {
    local name=$1 expected=$2
    shift 2
    read_machines "$@"
    check "$name" "$expected" "$remote $own_ssh $own_delay $own_retries"
}
row "no sshlogin: this machine" "0 0 0 0" -j 3 --bar
row "-S HOST" "1 0 0 0" -S 4/host1
row "-SHOST" "1 0 0 0" -S3/host1
row "--sshlogin a list" "1 0 0 0" --sshlogin 4/host1,2/host2
row "--sshlogin=" "1 0 0 0" --sshlogin=3/host1
row "--slf FILE" "1 0 0 0" --slf logins
row "--sshloginfile=FILE" "1 0 0 0" --sshloginfile=logins
row "the user's --ssh, --sshdelay and --retries" "1 1 1 1" \
    -S 2/host1 --ssh "ssh -p 2222" --sshdelay 0.5 --retries 2
row "the = forms of the user's own" "1 1 1 1" -S 2/host1 --ssh=ssh --sshdelay=1 --retries=1

# A row: NAME, then the options kept (one word each, a space apart), then
# the options.
dropped() {
    local name=$1 expected=$2
    shift 2
    extra=("$@") remote=1
    drop_machines
    check "the one job here: $name" "0:$expected" "$remote:${extra[*]}"
}
dropped "-S HOST and -SHOST" "--bar --retries 2" -S 1/host1 --bar -S2/host2 --retries 2
dropped "--sshlogin and its = form" "-j 2" --sshlogin host1,host2 -j 2 --sshlogin=host3
dropped "--slf and --sshloginfile" "--tag" --slf logins --tag --sshloginfile=logins --sshloginfile more
dropped "nothing to drop" "--joblog log" --joblog log
checks_end
