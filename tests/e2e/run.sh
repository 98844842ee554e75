#!/usr/bin/env bash
# The real program in a real X11 window under Xvfb: usage run.sh PATH_TO_KESTOR [JOURNEY...].
# Each journey starts the program afresh in its own folder and drives it with xdotool; without
# JOURNEY names every journey_*.sh runs, one after another.
set -euo pipefail
kestor="$(readlink -f "$1")"
shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${ORVENDA_E2E_INSIDE:-}" ]; then
    export ORVENDA_E2E_INSIDE=1
    # Journeys run side by side under ctest: a random first display number keeps two starting
    # servers from choosing the same one.
    exec xvfb-run -a -n $((100 + RANDOM % 4000)) -s "-screen 0 1280x1024x24" \
        bash "${BASH_SOURCE[0]}" "$kestor" "$@"
fi
# A bus of the journey's own, ended with it: without one, the program's D-Bus calls would start
# a session bus that outlives the test.
if [ -z "${ORVENDA_E2E_BUS:-}" ]; then
    export ORVENDA_E2E_BUS=1
    exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$kestor" "$@"
fi
source "$here/lib.sh"
if [ $# -eq 0 ]; then
    set -- "$here"/journey_*.sh
fi
for journey in "$@"; do
    echo "== $(basename "$journey")"
    ( source "$journey" )
done
echo "e2e: all journeys passed"
