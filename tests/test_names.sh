#!/usr/bin/env bash
# Test names stay readable in ctest's list (at most 120 characters), and the e2e journeys are
# numbered once, from 01 without a gap, in the order they run: usage test_names.sh BUILD SOURCE.
set -euo pipefail
build="$1"
source="$2"
status=0
long="$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' | awk 'length($0) > 120')"
if [ -n "$long" ]; then
    echo "Test names longer than 120 characters:" >&2
    echo "$long" >&2
    status=1
fi
expected=1
for journey in "$source"/tests/e2e/journey_*.sh; do
    name="$(basename "$journey")"
    number="$(echo "$name" | sed -n 's/^journey_\([0-9][0-9]\)_.*/\1/p')"
    if [ -z "$number" ] || [ $((10#$number)) -ne $expected ]; then
        echo "$name: expected the number $(printf '%02d' $expected)" >&2
        status=1
    fi
    expected=$((expected + 1))
done
exit "$status"
