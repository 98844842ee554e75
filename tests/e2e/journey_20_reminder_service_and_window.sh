# The reminder service and the window in both orders, through Debian's dunst on a private bus
# and a wall clock moved with libfaketime: the service's snooze of an hour, a snoozed event
# deleted meanwhile giving nothing, the service running when the window opens the list and
# started again while the window has it, each reminder given once by one of them, a step over
# two events telling the earlier as missed, and a window started without a list telling what
# passed while nothing ran.
source "$here/desktop_lib.sh"
start_bus
start_dunst
export XDG_STATE_HOME="$desk/state" XDG_CONFIG_HOME="$desk/config"
stop_services_and_desktop() {
    for s in ${svc:-} ${svc2:-}; do kill "$s" 2>/dev/null || true; done
    stop_desktop
}
trap stop_services_and_desktop EXIT

first=$(( ($(date +%s) / 60 + 61) * 60 ))
second=$(( first + 7200 ))
third=$(( second + 1200 ))
fourth=$(( third + 600 ))
fifth=$(( fourth + 600 ))
sixth=$(( fifth + 1200 ))
line() { printf '%s     %s\r\n' "$(date -u -d "@$1" '+%d.%m.%Y     %H:%M')" "$2"; }
start_program_at_offset $(( first - 600 - $(date +%s) ))
list="$workdir/both.ovd"
write_list() {
    { for entry in "$@"; do line ${entry%%=*} "${entry#*=}"; done; } | iconv -f UTF-8 -t CP1251 \
        >"$list.new" && mv "$list.new" "$list"
}
write_list "$first=Планёрка\$\$Комната 5" "$second=Обед\$\$столовая" "$third=Звонок\$\$маме" \
    "$fourth=Отчёт\$\$" "$fifth=Почта\$\$" "$sixth=Ужин\$\$"
open_list "$main_window" "$list"
follow_list "$main_window" "$list"
press "$main_window" F10
wait_exit || fail "the window did not end after F10"
wait_service

sender() { notify_block "$1" | head -n 1 | sed -n 's/.*sender=\([^ ]*\) .*/\1/p'; }

# The service alone: the at-time reminder, snoozed for an hour in dunst's menu.
look_at $(( first + 3 ))
wait_notify_calls 1 15
read_call 1
has 'string "Orvenda: сейчас"' "at-time summary"
has "string \"$(date -u -d "@$first" '+%d.%m.%Y %H:%M') Планёрка" "at-time body"
service_name="$(sender 1)"
pick "на 1 час"
look_at $(( first + 300 + 3 ))
sleep 2
[ "$(notify_calls)" = 1 ] || fail "the hour's snooze came after five minutes"
look_at $(( first + 3600 + 3 ))
wait_notify_calls 2 15
read_call 2
has 'string "Orvenda: отложенное напоминание"' "snoozed summary"
has "string \"$(date -u -d "@$first" '+%d.%m.%Y %H:%M') Планёрка" "snoozed body"

# Snoozed again, then the event deleted from the list: the snooze gives nothing.
pick "Отложить на 5 минут"
write_list "$second=Обед\$\$столовая" "$third=Звонок\$\$маме" "$fourth=Отчёт\$\$" \
    "$fifth=Почта\$\$" "$sixth=Ужин\$\$"
look_at $(( first + 3600 + 300 + 6 ))
sleep 2
[ "$(notify_calls)" = 2 ] || fail "a snoozed reminder of a deleted event came"

# The service first, then the window with the list: the window reminds, the service is silent.
start_with_clock "$list"
pid=$!
main_window="$(wait_window '^Orvenda$')" || fail "no window titled Orvenda"
# The list open in the window once the window holds its lock (the service cannot take it).
wait_list_held "the window does not hold the list open"
# "Уведомления рабочего стола", so the window's reminders reach dunst too; a few ticks, so the
# window has counted down to the event before the clock moves.
context_menu_last_item "$main_window"
sleep 3
look_at $(( second - 298 ))
wait_notify_calls 3 15
read_call 3
has 'string "Orvenda: через 5 минут"' "the window's early summary"
[ "$(sender 3)" != "$service_name" ] || fail "the service reminded of a list the window has open"
box="$(wait_window '^kestor$')" || fail "no box beside the window's notification"
press "$box" Return
wait_gone "$box" "the reminder box"

# The window first, then a service started again (as at login): still the window's alone.
kill -TERM "$svc"
for _ in $(seq 1 50); do kill -0 "$svc" 2>/dev/null || break; sleep 0.1; done
start_with_clock --reminders
svc=$!
sleep 2
look_at $(( second + 3 ))
wait_notify_calls 4 15
read_call 4
has 'string "Orvenda: сейчас"' "the window's at-time summary"
has "string \"$(date -u -d "@$second" '+%d.%m.%Y %H:%M') Обед" "the window's at-time body"
box="$(wait_window '^kestor$')" || fail "no at-time box"
press "$box" Return
wait_gone "$box" "the at-time box"
sleep 2
[ "$(notify_calls)" = 4 ] || fail "a reminder came twice: $(notify_calls) calls"

# The window closed: the service running takes the list over; the one the close starts ends.
press "$main_window" F10
wait_exit || fail "the window did not end after F10"
sleep 1
kill -0 "$svc" 2>/dev/null || fail "the service ended when the window closed"
[ -z "$(service_pids)" ] || fail "the service the close started still runs beside the first"
look_at $(( third + 3 ))
wait_notify_calls 5 15
read_call 5
has 'string "Orvenda: сейчас"' "the service's at-time summary after the window"
has "string \"$(date -u -d "@$third" '+%d.%m.%Y %H:%M') Звонок" "the service's at-time body"

# A step over two events (a machine that slept): the latest comes late, the one before it is
# told as missed, each once.
look_at $(( fifth + 3 ))
wait_notify_calls 7 15
read_call 6
has 'string "Orvenda: пропущено событий: 1"' "missed summary after the step"
has "string \"$(date -u -d "@$fourth" '+%d.%m.%Y %H:%M') Отчёт\"" "missed body after the step"
read_call 7
has 'string "Orvenda: сейчас"' "the latest one's summary"
has "string \"$(date -u -d "@$fifth" '+%d.%m.%Y %H:%M') Почта" "the latest one's body"
touch "$list"
sleep 2
[ "$(notify_calls)" = 7 ] || fail "the step gave $(notify_calls) calls, not 7"

# The service stopped across an event; a window started with no list tells it, once, in a box
# and a notification; the service started after it tells nothing again.
kill -TERM "$svc"
for _ in $(seq 1 50); do kill -0 "$svc" 2>/dev/null || break; sleep 0.1; done
set_clock_offset $(( sixth + 60 - $(date +%s) ))
start_with_clock
pid=$!
main_window="$(wait_window '^Orvenda$')" || fail "no window titled Orvenda"
box="$(wait_window '^kestor$')" || fail "no box of the missed event at the window's start"
shot "20-missed-at-start"
wait_notify_calls 8 15
read_call 8
has 'string "Orvenda: пропущено событий: 1"' "missed summary at the window's start"
has "string \"$(date -u -d "@$sixth" '+%d.%m.%Y %H:%M') Ужин\"" "missed body at the window's start"
press "$box" Return
wait_gone "$box" "the missed box"
start_with_clock --reminders
svc2=$!
sleep 2
[ "$(notify_calls)" = 8 ] || fail "the missed event was told twice"
press "$main_window" F10
wait_exit || fail "the window did not end after F10"
