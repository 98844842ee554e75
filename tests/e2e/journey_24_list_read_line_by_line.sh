# The event list as a screen reader follows it (AT-SPI through python3-pyatspi): each key moves
# the list's focused line, which reads as it shows, is the one selected, and is told by the
# events a screen reader listens to.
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
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
rm -rf "$lists"
