#!/usr/bin/env bash
# Builds Orvenda in Release and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# A first build takes the program alone, which needs only Qt; a build/ that already has the tests
# keeps them.
if [ ! -f "$root/build/CMakeCache.txt" ]; then
    export ORVENDA_TESTS=OFF
fi
"$root/scripts/build.sh" --target kestor
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to show the window on: run it on a desktop, or without one as: xvfb-run ./run.sh" >&2
    exit 1
fi
exec "$root/build/app/kestor"
