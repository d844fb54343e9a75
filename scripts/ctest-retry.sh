#!/usr/bin/env bash
# Runs ctest with the arguments given, running a failing test once more before the run fails, and
# ends with the tests that passed only when run again: a flaky test is a fault to find, so it is
# named instead of hidden by the retry. The exit status is ctest's.
set -euo pipefail
log=$(mktemp "${TMPDIR:-/tmp}/pyrane-ctest.XXXXXX")
trap 'rm -f "$log"' EXIT
status=0
ctest --repeat until-pass:2 "$@" 2>&1 | tee "$log" || status=$?

# A result line reads "[k/n ]Test #id: name ....   Passed  1.2 sec" or "...***Failed ..."; the
# second run of a test prints another one.
retried=$(awk '
    match($0, /Test +#[0-9]+: /) {
        id = substr($0, RSTART, RLENGTH)
        gsub(/[^0-9]/, "", id)
        rest = substr($0, RSTART + RLENGTH)
        name = rest
        sub(/ \.+ *(\*\*\*|Passed).*$/, "", name)
        if (rest ~ / \.+ *\*\*\*/)
            failed[id] = 1
        else if (rest ~ / \.+ +Passed / && (id in failed) && !(id in named)) {
            named[id] = 1
            print "    " name
        }
    }' "$log")
echo
if [ -n "$retried" ]; then
    echo "Tests that passed only when run again (flaky: find the cause):"
    echo "$retried"
else
    echo "No test passed only when run again."
fi
exit "$status"
