# A calendar written by Python's icalendar comes in through the real import dialog and shows in
# the list; the export dialog then writes a file that Python's icalendar reads back.
export TZ=Europe/Moscow
start_program
/usr/bin/python3 - "$workdir/peer.ics" <<'PY'
import datetime, sys, pytz, icalendar
cal = icalendar.Calendar()
cal.add('prodid', '-//e2e//python-icalendar//EN')
cal.add('version', '2.0')
for uid, start, summary in [
        ('a', pytz.utc.localize(datetime.datetime(2031, 5, 1, 6, 30)), 'Peer UTC'),
        ('b', datetime.datetime(2031, 5, 2, 14, 0), 'Peer local')]:
    e = icalendar.Event()
    e.add('uid', uid)
    e.add('dtstamp', pytz.utc.localize(datetime.datetime(2026, 1, 1)))
    e.add('dtstart', start)
    e.add('summary', summary)
    cal.add_component(e)
open(sys.argv[1], 'wb').write(cal.to_ical())
PY

# "Файл", then the sixth item, "Импорт из iCalendar...".
click_at "$main_window" 20 10
sleep 0.5
xdotool key --delay 80 Down Down Down Down Down Down Return
open_dialog="$(wait_window 'Open|Открыть')" || fail "the import dialog did not open"
shot "08-import-dialog"
type_text "$open_dialog" "$workdir/peer.ics"
press "$open_dialog" Return
report="$(wait_window '^kestor$')" || fail "no report after the import"
shot "08-import-report"
press "$report" Return
wait_gone "$report" "the import report"
shot "08-imported"

# "Файл", the fifth item, "Экспорт в iCalendar...".
click_at "$main_window" 20 10
sleep 0.5
xdotool key --delay 80 Down Down Down Down Down Return
save_dialog="$(wait_window 'Save As|Сохранить')" || fail "the export dialog did not open"
type_text "$save_dialog" "$workdir/out"
press "$save_dialog" Return
for _ in $(seq 1 50); do
    [ -s "$workdir/out.ics" ] && break
    sleep 0.1
done
[ -s "$workdir/out.ics" ] || fail "the export did not write out.ics"
got="$(/usr/bin/python3 -c '
import sys, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], "rb").read())
for e in cal.walk("VEVENT"):
    print(e.decoded("DTSTART").strftime("%d.%m.%Y %H:%M"), e["SUMMARY"])
' "$workdir/out.ics")"
expected="01.05.2031 09:30 Peer UTC
02.05.2031 14:00 Peer local"
[ "$got" = "$expected" ] || fail "the exported file reads back as: $got"

# The imported events are unsaved changes: F10 asks, and No ends the program.
press "$main_window" F10
question="$(wait_window '^kestor$')" || fail "F10 after the import asked nothing"
press "$question" Tab space
wait_exit || fail "the program did not end"
