#!/usr/bin/env bash
# apt-get with its arguments, waiting while another install holds the package manager's lock
# (a fresh desktop's daily upgrade holds it for minutes) instead of failing at once.
# ORVENDA_APT_WAIT: how many seconds to wait at most (600 unless given).
set -uo pipefail
wait_for="${ORVENDA_APT_WAIT:-600}"
deadline=$((SECONDS + wait_for))
err="$(mktemp)"
trap 'rm -f "$err"' EXIT
said=-1
while :; do
    apt-get "$@" 2>"$err"
    rc=$?
    if [ $rc -eq 0 ] || ! grep -qE 'Could not get lock|Unable to (acquire|lock)' "$err"; then
        cat "$err" >&2
        exit $rc
    fi
    if [ $SECONDS -ge $deadline ]; then
        cat "$err" >&2
        echo "The package manager stayed busy for ${wait_for} s; try again when the other install ends." >&2
        exit $rc
    fi
    # One line at the start of the wait and one a minute after, not one a try.
    if [ $said -lt 0 ] || [ $((SECONDS - said)) -ge 60 ]; then
        echo "The package manager is busy with another install; waiting for it (at most ${wait_for} s)..." >&2
        said=$SECONDS
    fi
    sleep 3
done
