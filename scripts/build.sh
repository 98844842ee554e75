#!/usr/bin/env bash
# Configures (once) and builds in build/; arguments go to the build (for example --target kestor).
# ORVENDA_TESTS=ON or OFF chooses whether the tests and benchmarks are built with the program
# (the first configure takes ON when it is not given); build/ keeps its choice until another is
# given.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
tests="${ORVENDA_TESTS:-}"
if [ ! -f "$root/build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DORVENDA_TESTS="${tests:-ON}"
elif [ -n "$tests" ] && ! grep -qx "ORVENDA_TESTS:BOOL=$tests" "$root/build/CMakeCache.txt"; then
    cmake -S "$root" -B "$root/build" -DORVENDA_TESTS="$tests"
fi
cmake --build "$root/build" -j"$(nproc)" "$@"
