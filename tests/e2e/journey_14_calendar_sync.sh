# The calendar on a server through the real windows: the dialog of "Настройки", an event added
# in the editor, "Синхронизировать" in "Файл", and the event is on the server, as another
# client (Python's caldav) reads it.
export TZ=Europe/Moscow
start_calendar_server

# No secret store on this display: the password typed in the dialog serves the run.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$server/no-bus"
export XDG_STATE_HOME="$server/state"
start_program

# An event through the editor, then Save: the calendar belongs to a list file.
click_at "$main_window" 97 45
editor="$(wait_window 'Новая запись')" || fail "the editor did not open"
press "$editor" Tab Tab ctrl+a
type_text "$editor" "2031"
press "$editor" Tab
type_text "$editor" "Synced event"
press "$editor" Return
wait_gone "$editor" "the editor"
click_at "$main_window" 58 45
save_dialog="$(wait_window 'Save As|Сохранить')" || fail "the save dialog did not open"
type_text "$save_dialog" "$workdir/list.ovd"
press "$save_dialog" Return
for _ in $(seq 1 50); do
    [ -s "$workdir/list.ovd" ] && break
    sleep 0.1
done
[ -s "$workdir/list.ovd" ] || fail "the list was not saved"

# "Настройки", its last item "Календарь на сервере...".
click_at "$main_window" 20 10
sleep 0.5
xdotool key --delay 120 Right Right Up Return
dialog="$(wait_window '^Календарь на сервере$')" || fail "the calendar dialog did not open"
type_text "$dialog" "$calendar"
press "$dialog" Tab
type_text "$dialog" "anna"
press "$dialog" Tab
type_text "$dialog" "e2e-pass"
shot "13-calendar-dialog"
press "$dialog" Return
wait_gone "$dialog" "the calendar dialog"

# "Файл", the seventh item, "Синхронизировать".
click_at "$main_window" 20 10
sleep 0.5
xdotool key --delay 80 Down Down Down Down Down Down Down Return
got=""
for _ in $(seq 1 50); do
    got="$(/usr/bin/python3 "$here/../sync/caldav_peer.py" list "$calendar" anna e2e-pass 2>/dev/null || true)"
    [ -n "$got" ] && break
    sleep 0.2
done
shot "13-synced"
echo "$got" | grep -q '^2031[0-9]*T[0-9]*|Synced event$' || fail "the server holds: $got"
[ -n "$(ls "$server/state/orvenda" 2>/dev/null)" ] || fail "no sync state beside the list"
if grep -rq e2e-pass "$server/state" "$workdir"; then fail "the password was written to a file"; fi

press "$main_window" F10
wait_exit || fail "the program did not end after F10"
