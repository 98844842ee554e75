#!/usr/bin/env bash
# The real program in a real X11 window under Xvfb: usage run.sh PATH_TO_KESTOR.
# Each journey starts the program afresh in its own folder and drives it with xdotool.
set -euo pipefail
kestor="$(readlink -f "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${ORVENDA_E2E_INSIDE:-}" ]; then
    export ORVENDA_E2E_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" "$kestor"
fi
source "$here/lib.sh"
for journey in "$here"/journey_*.sh; do
    echo "== $(basename "$journey")"
    ( source "$journey" )
done
echo "e2e: all journeys passed"
