# The reminder service with the window closed, through Debian's dunst on a private bus and a
# wall clock moved with libfaketime: the item turned on and the list saved, the window closed
# starting the service, the service alone giving the early and the at-time reminder, a service
# stopped across an event telling it once at its next start, and the item turned off ending it.
source "$here/desktop_lib.sh"
start_bus
start_dunst
export XDG_STATE_HOME="$desk/state" XDG_CONFIG_HOME="$desk/config"
# The service this journey starts ends with it, by its id, whatever happens.
stop_service_and_desktop() {
    if [ -n "${svc:-}" ]; then kill "$svc" 2>/dev/null || true; fi
    stop_desktop
}
trap stop_service_and_desktop EXIT

first=$(( ($(date +%s) / 60 + 61) * 60 ))
second=$(( first + 1200 ))
third=$(( second + 1800 ))
start_program_at_offset $(( first - 300 - 30 - $(date +%s) ))
list="$workdir/svc.ovd"
{
    printf '%s     Планёрка$$Комната 5\r\n' "$(date -u -d "@$first" '+%d.%m.%Y     %H:%M')"
    printf '%s     Обед$$столовая\r\n' "$(date -u -d "@$second" '+%d.%m.%Y     %H:%M')"
    printf '%s     Звонок$$маме\r\n' "$(date -u -d "@$third" '+%d.%m.%Y     %H:%M')"
} | iconv -f UTF-8 -t CP1251 >"$list"
open_list "$main_window" "$list"
follow_list "$main_window" "$list"
grep -q -- '--reminders' "$XDG_CONFIG_HOME/autostart/"*-reminders.desktop \
    || fail "no autostart entry of the service"

# Closed, the window starts the service.
press "$main_window" F10
wait_exit || fail "the window did not end after F10"
wait_service
xdotool search --onlyvisible --name 'Orvenda' >/dev/null 2>&1 && fail "the service shows a window"

# The service alone: the early reminder at the lead.
wait_notify_calls 1 60
read_call 1
has 'string "Orvenda: через 5 минут"' "early summary"
has "string \"$(date -u -d "@$first" '+%d.%m.%Y %H:%M') Планёрка" "early body"
has 'string "snooze-60"' "snooze actions"

# The clock jumps past the event (a machine that slept): the at-time one comes once, late, as
# soon as the service looks again (here: the list touched).
look_at $(( first + 3 ))
wait_notify_calls 2 15
read_call 2
has 'string "Orvenda: сейчас"' "at-time summary"
touch "$list"
sleep 2
[ "$(notify_calls)" = 2 ] || fail "a reminder came twice"

# Stopped across the second event: the next start tells it once.
kill -TERM "$svc"
for _ in $(seq 1 50); do kill -0 "$svc" 2>/dev/null || break; sleep 0.1; done
kill -0 "$svc" 2>/dev/null && fail "the service did not end on TERM"
set_clock_offset $(( second + 60 - $(date +%s) ))
start_service() { start_with_clock --reminders; svc=$!; }
start_service
wait_notify_calls 3 15
read_call 3
has 'string "Orvenda: пропущено событий: 1"' "missed summary"
has "string \"$(date -u -d "@$second" '+%d.%m.%Y %H:%M') Обед" "missed body"
# A second copy ends at once; a new start tells nothing again.
( cd "$workdir" && timeout 10 ./kestor --reminders ) || fail "a second service did not end"
kill -TERM "$svc"
wait "$svc" 2>/dev/null || true
start_service
sleep 3
[ "$(notify_calls)" = 3 ] || fail "the missed event was told twice"

# While a window has the list open, the window reminds and the service gives nothing.
start_with_clock "$list"
pid=$!
main_window="$(wait_window '^Orvenda$')" || fail "no window titled Orvenda"
# A few ticks, so the window has counted down to the third event before the clock moves.
sleep 5
set_clock_offset $(( third - 298 - $(date +%s) ))
touch "$list"
box="$(wait_window '^kestor$')" || fail "the window gave no early reminder of the third event"
sleep 2
[ "$(notify_calls)" = 3 ] || fail "the service reminded of a list the window has open"
press "$box" Return
wait_gone "$box" "the reminder box"

# The item turned off in the window ends the service and its autostart entry.
open_context_menu "$main_window"
xdotool key --delay 80 Up Up Return
for _ in $(seq 1 50); do kill -0 "$svc" 2>/dev/null || break; sleep 0.1; done
kill -0 "$svc" 2>/dev/null && fail "the service still runs with the item off"
ls "$XDG_CONFIG_HOME/autostart/"*-reminders.desktop 2>/dev/null && fail "the service's entry stayed"
press "$main_window" F10
wait_exit || fail "the window did not end after F10"
grep -q 'RemindWhenClosed=0' "$workdir/kestor.ini" || fail "kestor.ini: $(cat "$workdir/kestor.ini")"
sleep 1
[ -z "$(service_pids)" ] || fail "closing the window with the item off started the service"
