#!/usr/bin/env bash
# The install steps wait while another install holds the package manager's lock, and give up
# with a clear line when it stays held past the wait they were given.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
wrapper="$here/../../scripts/apt-get.sh"
lock=/var/lib/dpkg/lock-frontend
if [ "$(id -u)" -ne 0 ] || [ ! -e "$lock" ]; then
    echo "needs root and dpkg's lock file"
    exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }

# Holds the lock as dpkg and apt take it (a whole-file fcntl lock) for $1 seconds.
hold_lock() {
    python3 -c '
import fcntl, os, sys, time
f = os.open(sys.argv[1], os.O_RDWR)
fcntl.lockf(f, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(float(sys.argv[2]))' "$lock" "$1" &
    holder=$!
    # The wrapper must meet a lock that is already held.
    for _ in $(seq 50); do
        python3 -c '
import fcntl, os, sys
f = os.open(sys.argv[1], os.O_RDWR)
try:
    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
except OSError:
    sys.exit(0)
sys.exit(1)' "$lock" && return 0
        sleep 0.1
    done
    fail "the lock was never taken"
}

out="$(mktemp)"
trap 'rm -f "$out"; [ -n "${holder:-}" ] && kill "$holder" 2>/dev/null' EXIT

hold_lock 5
start=$SECONDS
ORVENDA_APT_WAIT=120 "$wrapper" check >"$out" 2>&1 || { cat "$out"; fail "a lock held for 5 s failed the install step"; }
[ $((SECONDS - start)) -ge 3 ] || fail "the step did not wait for the lock"
grep -q "waiting for it" "$out" || { cat "$out"; fail "no line said the step waits"; }
[ "$(grep -c "waiting for it" "$out")" -eq 1 ] || fail "the waiting line was said at every try"
wait "$holder"

hold_lock 30
start=$SECONDS
if ORVENDA_APT_WAIT=3 "$wrapper" check >"$out" 2>&1; then
    fail "a lock held past the wait was taken as success"
fi
[ $((SECONDS - start)) -lt 20 ] || fail "the step waited past its bound"
grep -q "stayed busy" "$out" || { cat "$out"; fail "giving up said nothing"; }
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
holder=
echo "apt wait: ok"
