# Checks for the shell tests: each prints one line, and the test ends with
# "N passed, M failed" and a status that says whether all passed.
# shellcheck shell=bash

checks_passed=0
checks_failed=0

check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then
        checks_passed=$((checks_passed + 1))
        echo "ok: $1"
    else
        checks_failed=$((checks_failed + 1))
        printf 'FAILED: %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    fi
}

checks_end() {
    echo "$checks_passed passed, $checks_failed failed"
    [ "$checks_failed" -eq 0 ]
}
