# What a screen reader follows (AT-SPI through python3-pyatspi): each key moves the event list's
# focused line, which reads as it shows, is the one selected, and is told by the events a screen
# reader listens to; the answer of "Проверить" and the sync's result in the status bar are said
# once each, the countdown never.
# A bus of the journey's own on which nothing starts by itself (no secret store, which the sync
# would otherwise start), and the accessibility bus on it as a desktop session starts it.
source "$here/desktop_lib.sh"
start_bus
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
trap 'kill $launcher 2>/dev/null || true; stop_desktop' EXIT
for _ in $(seq 1 100); do
    dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1 && break
    sleep 0.1
done
dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null || fail "the accessibility bus did not start"
lists="$(mktemp -d)"
lines=("     Дата         Время     Тема cобытия            ")
for day in $(seq 1 30); do
    date="$(printf '%02d.03.2031' "$day")"
    record "$date" 09:30 "Событие $day" "содержание $day" >>"$lists/lines.txt"
    lines+=("$date     09:30     Событие $day")
done
iconv -f UTF-8 -t CP1251 "$lists/lines.txt" >"$lists/lines.ovd"
start_program --new-instance "$lists/lines.ovd"
/usr/bin/python3 "$here/list_reader.py" "$main_window" "${lines[@]}" \
    || fail "the list was not read line by line"
start_calendar_server
trap 'kill $radicale $launcher 2>/dev/null || true; rm -rf "$server"; stop_desktop' EXIT
/usr/bin/python3 "$here/results_heard.py" "$main_window" "$calendar" anna e2e-pass \
    || fail "the results were not said once each"
press "$main_window" Escape F10
wait_exit || fail "the program did not end after F10"
rm -rf "$lists"
