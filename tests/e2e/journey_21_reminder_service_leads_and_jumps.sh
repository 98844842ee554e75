# The reminder service at the lead picked in the window, through Debian's dunst on a private bus
# and a wall clock moved with libfaketime: 15 minutes picked by keys and the window closed, the
# early and the at-time reminder from the service's own timer, the clock set back over both and
# ahead again repeating nothing, two events at one moment and one three minutes later each
# getting both, then 1 day picked in a window opened meanwhile and heard by the running service,
# and "Открыть" on its notification starting the window with the list.
source "$here/desktop_lib.sh"
start_bus
start_dunst
export XDG_STATE_HOME="$desk/state" XDG_CONFIG_HOME="$desk/config"
stop_services_and_desktop() {
    for s in ${svc:-}; do kill "$s" 2>/dev/null || true; done
    stop_desktop
}
trap stop_services_and_desktop EXIT

first=$(( ($(date +%s) / 60 + 61) * 60 ))
second=$(( first + 3600 ))
third=$(( second + 180 ))
fourth=$(( third + 3 * 86400 ))
line() { printf '%s     %s\r\n' "$(date -u -d "@$1" '+%d.%m.%Y     %H:%M')" "$2"; }
start_program_at_offset $(( first - 900 - 120 - $(date +%s) ))
list="$workdir/leads.ovd"
{
    line "$first" 'Планёрка$$Комната 5'
    line "$second" 'Обед$$столовая'
    line "$second" 'Звонок$$маме'
    line "$third" 'Почта$$'
    line "$fourth" 'Отчёт$$за квартал'
} | iconv -f UTF-8 -t CP1251 >"$list"
open_list "$main_window" "$list"
# "Напоминать за" "15 минут" from the main menu by its letters.
press "$main_window" alt+y y y y
follow_list "$main_window" "$list"
press "$main_window" F10
wait_exit || fail "the window did not end after F10"
grep -q '^LeadMinutes=15' "$workdir/kestor.ini" || fail "kestor.ini: $(cat "$workdir/kestor.ini")"
wait_service

at() { date -u -d "@$1" '+%d.%m.%Y %H:%M'; }
# expect_calls N: still N notifications two seconds on.
expect_calls() { sleep 2; [ "$(notify_calls)" = "$1" ] || fail "$2: $(notify_calls) calls, not $1"; }

# Four seconds before the lead: nothing yet, then the service's timer gives the early one.
look_at $(( first - 900 - 4 ))
sleep 1
[ "$(notify_calls)" = 0 ] || fail "the early reminder came before the lead"
expect_reminder 1 "Orvenda: через 15 минут" "$(at "$first") Планёрка" "early, at 15 minutes,"
look_at $(( first - 4 ))
expect_reminder 2 "Orvenda: сейчас" "$(at "$first") Планёрка" "at-time"

# The clock set back before both marks, then ahead over them: neither comes again, and nothing
# is told as missed.
look_at $(( first - 900 - 60 ))
expect_calls 2 "the clock set back gave"
look_at $(( first - 900 + 2 ))
expect_calls 2 "the early mark passed again gave"
look_at $(( first + 5 ))
expect_calls 2 "the at-time mark passed again gave"

# Two events at one moment and one three minutes later: each its early and its at-time one,
# the step ahead giving them late, once.
look_at $(( second - 900 + 3 ))
wait_notify_calls 4 15
expect_calls 4 "the two early reminders at one moment"
for k in 3 4; do
    read_call $k
    has 'string "Orvenda: через 15 минут"' "early summary of the events at one moment"
done
bodies="$(for k in 3 4; do notify_block $k; done)"
grep -F "$(at "$second") Обед" <<<"$bodies" >/dev/null || fail "no early Обед: $bodies"
grep -F "$(at "$second") Звонок" <<<"$bodies" >/dev/null || fail "no early Звонок: $bodies"
look_at $(( third - 900 + 3 ))
expect_reminder 5 "Orvenda: через 15 минут" "$(at "$third") Почта" "early, three minutes later,"
look_at $(( second + 3 ))
wait_notify_calls 7 15
expect_calls 7 "the two at-time reminders at one moment"
bodies="$(for k in 6 7; do notify_block $k; done)"
[ "$(grep -c 'string "Orvenda: сейчас"' <<<"$bodies")" = 2 ] || fail "at-time summaries: $bodies"
grep -F "$(at "$second") Обед" <<<"$bodies" >/dev/null || fail "no at-time Обед: $bodies"
grep -F "$(at "$second") Звонок" <<<"$bodies" >/dev/null || fail "no at-time Звонок: $bodies"
look_at $(( third - 4 ))
expect_reminder 8 "Orvenda: сейчас" "$(at "$third") Почта" "at-time, three minutes later,"
expect_calls 8 "after the events close together"

# "1 день" picked in a window that has the list open meanwhile; closed, the running service
# reminds a day ahead.
start_with_clock "$list"
pid=$!
main_window="$(wait_window '^Orvenda$')" || fail "no window titled Orvenda"
press "$main_window" alt+y y y l
sleep 1
press "$main_window" F10
wait_exit || fail "the window did not end after F10"
grep -q '^LeadMinutes=1440' "$workdir/kestor.ini" || fail "kestor.ini: $(cat "$workdir/kestor.ini")"
sleep 1
kill -0 "$svc" 2>/dev/null || fail "the service ended when the window closed"
look_at $(( fourth - 86400 - 4 ))
sleep 1
[ "$(notify_calls)" = 8 ] || fail "the day's reminder came before its lead"
expect_reminder 9 "Orvenda: через 1 день" "$(at "$fourth") Отчёт" "early, at 1 day,"
look_at $(( fourth + 3 ))
wait_notify_calls 10 15
read_call 10
has 'string "Orvenda: сейчас"' "at-time summary after the day's lead"
expect_calls 10 "after the day's lead"

# "Открыть" on the service's notification starts the window with that list.
pick "Открыть"
main_window="$(wait_window '^Orvenda$')" || fail "Открыть started no window"
wait_list_held "the window Открыть started does not hold the list open"
shot "21-opened-from-the-service"
pid="$(xdotool getwindowpid "$main_window")"
press "$main_window" F10
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the window Открыть started did not end after F10"
[ "$(notify_calls)" = 10 ] || fail "$(notify_calls) calls at the end, not 10"
