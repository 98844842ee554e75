#!/usr/bin/env bash
# The running reminder service with a million followed events: its memory beside the file's
# size, and its wake-ups (context switches) over a minute in which nothing falls due, before and
# after a change it did not make beside the list and in its state folder. Usage:
# scripts/bench_service.sh [SECONDS]  (60 by default); needs a built tree (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kestor="$root/build/app/kestor"
seconds="${1:-60}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# 250 events a day from 1 January 2030, as the benchmark programs' list.
python3 - "$work/million.ovd" <<'PY'
import datetime, sys
out = open(sys.argv[1], 'wb')
day = datetime.date(2030, 1, 1)
lines = []
for i in range(1_000_000):
    d = day + datetime.timedelta(days=i // 250)
    minute = (i % 250) * 5
    lines.append('%02d.%02d.%04d     %02d:%02d     Meeting %d$$Room %d\x0bsecond line\r\n' % (
        d.day, d.month, d.year, minute // 60 % 24, minute % 60, i, i % 100))
out.write(''.join(lines).encode('cp1251'))
PY
mkdir -p "$work/state/orvenda" && chmod 700 "$work/state" "$work/state/orvenda"
echo "$work/million.ovd" >"$work/state/orvenda/followed-lists"
export XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" WORK="$work" SECONDS_IDLE="$seconds" KESTOR="$kestor"
dbus-run-session -- bash -c '
    start=$(date +%s.%N)
    "$KESTOR" --reminders & svc=$!
    # Ready once it has gone to sleep: it reads the file, then waits in the loop.
    while [ "$(awk "/^State:/ {print \$2}" /proc/$svc/status)" != S ] || \
          [ "$(awk "/^VmRSS:/ {print \$2}" /proc/$svc/status)" -lt 1000 ]; do sleep 0.01; done
    sleep 1
    # All the work of its start, Qt and the bus included, as the CPU time it has used at rest.
    cpu_ms=$(awk -v hz="$(getconf CLK_TCK)" "{print (\$14 + \$15) * 1000 / hz}" /proc/$svc/stat)
    switches() { awk "/ctxt_switches/ {n += \$2} END {print n}" /proc/$svc/status; }
    before=$(switches)
    sleep "$SECONDS_IDLE"
    after=$(switches)
    # Changes it did not make: a file beside the list and one in its state folder. It looks
    # once, then rests again, the record of reminders as it was.
    record() { stat -c %i.%Y.%s "$WORK/state/orvenda/reminders-given"; }
    record_before=$(record)
    touch "$WORK/unrelated" "$WORK/state/orvenda/unrelated"
    sleep 1
    changed_before=$(switches)
    sleep "$SECONDS_IDLE"
    changed_after=$(switches)
    writes=$([ "$(record)" = "$record_before" ] && echo 0 || echo "1 or more")
    file=$(stat -c %s "$WORK/million.ovd")
    peak=$(awk "/^VmHWM:/ {print \$2 * 1024}" /proc/$svc/status)
    rss=$(awk "/^VmRSS:/ {print \$2 * 1024}" /proc/$svc/status)
    kill $svc; wait $svc 2>/dev/null || true
    echo "file bytes:                 $file"
    echo "service peak memory (HWM): $peak ($(awk "BEGIN {printf \"%.2f\", $peak / $file}") x the file)"
    echo "service memory at rest:    $rss ($(awk "BEGIN {printf \"%.2f\", $rss / $file}") x the file)"
    echo "CPU from start to rest:    ${cpu_ms} ms"
    echo "wake-ups in ${SECONDS_IDLE} s idle:     $((after - before)) (context switches)"
    echo "the same after an outside change: $((changed_after - changed_before)) (context switches), record written: $writes"
'
