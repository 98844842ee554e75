#!/usr/bin/env bash
# Configures (once) and builds in build/; arguments go to the build (for example --target kestor).
# ORVENDA_TESTS=ON or OFF chooses whether the tests and benchmarks are built with the program
# (the first configure takes ON when it is not given); build/ keeps its choice until another is
# given. The packages installed first follow the choice: the run list, and the test list with
# the tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="$root/build/CMakeCache.txt"
tests="${ORVENDA_TESTS:-}"
with="$tests"
if [ -z "$with" ]; then
    with=ON
    if [ -f "$cache" ] && grep -qx 'ORVENDA_TESTS:BOOL=OFF' "$cache"; then
        with=OFF
    fi
fi
if [ "$with" = ON ]; then
    "$root/scripts/setup.sh" run test
else
    "$root/scripts/setup.sh" run
fi
if [ ! -f "$cache" ]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DORVENDA_TESTS="$with"
elif [ -n "$tests" ] && ! grep -qx "ORVENDA_TESTS:BOOL=$tests" "$cache"; then
    cmake -S "$root" -B "$root/build" -DORVENDA_TESTS="$tests"
fi
cmake --build "$root/build" -j"$(nproc)" "$@"
