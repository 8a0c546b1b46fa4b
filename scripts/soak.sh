#!/usr/bin/env bash
# Runs each test labelled external or service RUNS times, with every core
# kept busy by other processes beside them: the tests that may run beside
# others AT_ONCE at a time, the RUN_SERIAL ones one at a time. Prints the
# output of every failed run and the count of failures; status 1 when any
# failed. A developer's tool for tests that start processes; not part of
# the test command.
#
# Usage: scripts/soak.sh [RUNS] [AT_ONCE]   (default 20 and 4)
#   SOAK_BUILD   the build folder to take the tests from (default
#                build-tests/gcc, configured and built when missing)
#   SOAK_LABELS  the labels' regular expression (default external|service)
#   SOAK_TESTS   only the tests whose names match this regular expression
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20} at_once=${2:-4}
build=${SOAK_BUILD:-build-tests/gcc}
labels=${SOAK_LABELS:-external|service}
names=()
[ -z "${SOAK_TESTS:-}" ] || names=(-R "$SOAK_TESTS")
[[ $runs =~ ^[1-9][0-9]*$ && $at_once =~ ^[1-9][0-9]*$ ]] ||
    { echo "usage: scripts/soak.sh [RUNS] [AT_ONCE]" >&2; exit 2; }

bash scripts/install-deps.sh gcc
if [ ! -f "$build/CTestTestfile.cmake" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
fi
cmake --build "$build" -j "$(nproc)" >/dev/null || exit 1

# The tests of those labels: "NAME<TAB>SERIAL<TAB>SKIP STATUS (- for none)<TAB>FOLDER"
# and their command, quoted for bash, on the next line.
tests=$(ctest --test-dir "$build" -L "$labels" "${names[@]}" --show-only=json-v1 | python3 -c '
import json, shlex, sys
import re
for test in json.load(sys.stdin)["tests"]:
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    if not any(re.search(sys.argv[1], label) for label in properties.get("LABELS", [])):
        continue  # a fixture that ctest adds
    print("\t".join([test["name"], "1" if properties.get("RUN_SERIAL") else "0",
                     str(properties.get("SKIP_RETURN_CODE", "-")),
                     properties.get("WORKING_DIRECTORY", ".")]))
    print(shlex.join(test["command"]))' "$labels") || exit 1
[ -n "$tests" ] || { echo "no test labelled $labels in $build" >&2; exit 1; }

logs=$(mktemp -d)
loaders=()
stop() {
    local pid
    for pid in "${loaders[@]}"; do
        kill "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$logs"
}
trap stop EXIT
trap 'exit 130' INT TERM
for _ in $(seq "$(nproc)"); do
    bash -c 'while :; do :; done' &
    loaders+=($!)
done

# run_one NAME K SKIP FOLDER COMMAND: one run; its log is kept on failure.
run_one() {
    local name=$1 k=$2 skip=$3 folder=$4 command=$5 log status
    log=$logs/$name.$k.log
    (cd "$folder" && eval "$command") >"$log" 2>&1
    status=$?
    if [ "$status" -eq 0 ] || [ "$status" = "$skip" ]; then
        [ "$status" -eq 0 ] || echo "skipped" >"$log.skipped"
        rm -f "$log"
        return 0
    fi
    mv "$log" "$log.failed"
    printf '%s\n' "$status" >>"$log.failed"
}

failures=0 started=$SECONDS
while IFS=$'\t' read -r name serial skip folder && IFS= read -r command; do
    width=$at_once
    [ "$serial" -eq 0 ] || width=1
    echo "=== $name: $runs runs, $width at a time, $(nproc) cores kept busy"
    for ((k = 1; k <= runs; k++)); do
        while [ "$(jobs -rp | wc -l)" -ge $((width + ${#loaders[@]})) ]; do
            wait -n
        done
        run_one "$name" "$k" "$skip" "$folder" "$command" &
    done
    while [ "$(jobs -rp | wc -l)" -gt "${#loaders[@]}" ]; do
        wait -n
    done
    for log in "$logs/$name".*.log.failed; do
        [ -f "$log" ] || continue
        failures=$((failures + 1))
        echo "--- FAILED: ${log#"$logs"/} (status $(tail -n 1 "$log"))"
        sed '$d' "$log"
    done
    skipped=$(find "$logs" -name "$name.*.log.skipped" | wc -l)
    echo "=== $name: $(find "$logs" -name "$name.*.log.failed" | wc -l) of $runs failed, $skipped skipped"
done <<<"$tests"
echo "=== soak: $failures failures in $((SECONDS - started)) s"
[ "$failures" -eq 0 ]
