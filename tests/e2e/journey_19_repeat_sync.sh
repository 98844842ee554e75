# A repeating event through the real windows and a calendar server: "Повторять..." from the
# context menu, Save (which syncs), and Python's caldav sees one event with its rule; one
# occurrence deleted "only this" is an EXDATE of that same event, one edited "only this" an
# override inside it.
export TZ=Europe/Moscow
start_calendar_server
lists="$server/lists"
mkdir "$lists"
peer() { /usr/bin/python3 "$here/../sync/caldav_peer.py" "$1" "$calendar" anna e2e-pass "${@:2}" 2>/dev/null || true; }
# first_answer WHAT SHOT: the question box's first button, "Только это событие", by Return.
first_answer() {
    local box
    box="$(wait_window '^Kestor$')" || fail "$1 did not come"
    shot "$2"
    sleep 0.5
    xdotool key Return
    wait_gone "$box" "$1"
}
# synced_shows PATTERN SHOT: whether the series' event there comes to show PATTERN ($shown).
synced_shows() {
    for _ in $(seq 1 100); do
        shown="$(peer show "$uid")"
        echo "$shown" | grep -q "$1" && break
        sleep 0.2
    done
    shot "$2"
    echo "$shown" | grep -q "$1"
}

# No secret store on this display: the password typed in the dialog serves the run.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$server/no-bus"
export XDG_STATE_HOME="$server/state"
# A Monday a week or two ahead, so the coming year holds its occurrences.
first="$(date -d "next monday + 7 days" +%d.%m.%Y)"
second="$(date -d "next monday + 14 days" +%Y%m%d)"
third="$(date -d "next monday + 21 days" +%Y%m%d)"
record "$first" "10:00" "Weekly meeting" "Room 4" >"$lists/week.ovd"
start_program "$lists/week.ovd"

press "$main_window" alt+y r
dialog="$(wait_window '^Календарь на сервере$')" || fail "the calendar dialog did not open"
type_text "$dialog" "$calendar"
press "$dialog" Tab
type_text "$dialog" "anna"
press "$dialog" Tab
type_text "$dialog" "e2e-pass"
press "$dialog" Return
wait_gone "$dialog" "the calendar dialog"

# The record, its context menu, "По&вторять...", OK: every week, never ending.
press "$main_window" Down
repeat="$(menu_key_opens "$main_window" '^Повторять$' shift+F10 Cyrillic_ve)" \
    || fail "the repeat dialog did not open"
shot "19-repeat-dialog"
press "$repeat" Return
wait_gone "$repeat" "the repeat dialog"
press "$main_window" ctrl+s
got=""
for _ in $(seq 1 100); do
    got="$(peer resources)"
    [ -n "$got" ] && break
    sleep 0.2
done
[ "$(echo "$got" | wc -l)" = 1 ] || fail "the server holds more than one event: $got"
uid="$(echo "$got" | cut -d' ' -f1)"
shown="$(peer show "$uid")"
echo "$shown" | grep -q 'RRULE=FREQ=WEEKLY;BYDAY=MO' || fail "no weekly rule there: $shown"

# The third occurrence deleted, "Только это событие" (the box's first button), then Save.
press "$main_window" Down Down Delete
first_answer "the delete question" "19-repeat-delete"
press "$main_window" ctrl+s
synced_shows "EXDATE=${third}T1000" "19-repeat-synced" || fail "no EXDATE of $third there: $shown"
[ "$(peer resources)" = "$uid 1" ] || fail "the server's events are now: $(peer resources)"

# The second occurrence, one line up, edited "Только это событие": an override of that same
# event there, inside its resource.
press "$main_window" Up Return
editor="$(wait_window '^Редактировать$')" || fail "Enter did not open the editor"
press "$editor" Tab Tab Tab ctrl+a
type_text "$editor" "Moved meeting"
press "$editor" Return
first_answer "the edit question" "19-repeat-edit"
wait_gone "$editor" "the editor"
press "$main_window" ctrl+s
synced_shows "RECURRENCE-ID=${second}T1000 SUMMARY=Moved meeting" "19-repeat-override" \
    || fail "no override of $second there: $shown"
echo "$shown" | grep -q "EXDATE=${third}T1000" || fail "the EXDATE went: $shown"
[ "$(peer resources)" = "$uid 2" ] || fail "the server's events are now: $(peer resources)"

press "$main_window" F10
wait_exit || fail "the program did not end after F10"
