#!/usr/bin/env bash
# Builds and runs every benchmark program (each job beside its floor); arguments go to each,
# for example: scripts/bench.sh --benchmark_filter=SortList
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ORVENDA_TESTS=ON "$root/scripts/build.sh"
for b in "$root"/build/bench/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    QT_QPA_PLATFORM=offscreen "$b" "$@" 2>&1 | grep -v 'does not support raise'
done
