# The reminder service with lists of odd shapes, through Debian's dunst on a private bus and a
# wall clock moved with libfaketime: the snooze of an event whose content has two lines comes with
# the window closed, and a pipe put in place of a followed list holds up neither the running
# service, nor one started with it followed, nor a window started with the item on: each goes on
# reminding of the other list, and each service ends on TERM within a few seconds.
source "$here/desktop_lib.sh"
start_bus
start_dunst
export XDG_STATE_HOME="$desk/state" XDG_CONFIG_HOME="$desk/config"
stop_services_and_desktop() {
    for s in ${svc:-} $(service_pids); do kill -KILL "$s" 2>/dev/null || true; done
    stop_desktop
}
trap stop_services_and_desktop EXIT

first=$(( ($(date +%s) / 60 + 61) * 60 ))
second=$(( first + 1200 ))
third=$(( second + 1200 ))
fourth=$(( third + 1200 ))
line() { printf '%s     %s\r\n' "$(date -u -d "@$1" '+%d.%m.%Y     %H:%M')" "$2"; }
at() { date -u -d "@$1" '+%d.%m.%Y %H:%M'; }
start_program_at_offset $(( first - 600 - $(date +%s) ))
list="$workdir/lines.ovd"
pipe="$workdir/pipe.ovd"
# A content's line break as the window writes it: 0x0B.
{
    line "$first" $'Планёрка$$Комната 5\vвторой этаж'
    line "$second" 'Обед$$столовая'
    line "$third" 'Звонок$$маме'
    line "$fourth" 'Отчёт$$'
} | iconv -f UTF-8 -t CP1251 >"$list"
line $(( fourth + 86400 )) 'Other$$' >"$pipe"
open_list "$main_window" "$pipe"
follow_list "$main_window" "$pipe"
open_list "$main_window" "$list"
# The item is on: a Save follows this list too.
press "$main_window" ctrl+s
wait_followed "$list" "the second list is not followed"
press "$main_window" F10
wait_exit || fail "the window did not end after F10"
# The service the open of the second list started follows both; the close's own ends at once.
sleep 1
for _ in $(seq 1 100); do [ "$(service_pids | wc -l)" = 1 ] && break; sleep 0.1; done
[ "$(service_pids | wc -l)" = 1 ] || fail "not one service: $(service_pids | tr '\n' ' ')"
svc="$(service_pids)"

# ends_on_term WHAT: the service svc ends within 5 s of TERM.
ends_on_term() {
    kill -TERM "$svc"
    for _ in $(seq 1 50); do kill -0 "$svc" 2>/dev/null || return 0; sleep 0.1; done
    fail "$1: the service did not end within 5 s of TERM"
}

# The event of two lines, snoozed with the window closed, comes again whole.
look_at $(( first + 3 ))
expect_reminder 1 "Orvenda: сейчас" "$(at "$first") Планёрка" "at-time of two lines"
has "второй этаж" "the content's second line"
pick "Отложить на 5 минут"
look_at $(( first + 300 + 3 ))
expect_reminder 2 "Orvenda: отложенное напоминание" "$(at "$first") Планёрка" "snoozed of two lines"
has "второй этаж" "the snoozed content's second line"

# A pipe in place of the other list, no writer ever coming: the running service reads it as no
# list and goes on reminding of this one.
rm "$pipe"
mkfifo "$pipe"
look_at $(( second + 3 ))
expect_reminder 3 "Orvenda: сейчас" "$(at "$second") Обед" "at-time beside the pipe"
ends_on_term "running beside the pipe"

# Started with the pipe followed: it tells what passed while it was stopped, and ends on TERM.
set_clock_offset $(( third + 60 - $(date +%s) ))
start_with_clock --reminders
svc=$!
expect_reminder 4 "Orvenda: пропущено событий: 1" "$(at "$third") Звонок" "missed at a start beside the pipe"
ends_on_term "started beside the pipe"

# A window started with the item on tells, in its box, what passed, and ends on F10; the
# service its close starts ends on TERM.
set_clock_offset $(( fourth + 60 - $(date +%s) ))
start_with_clock
pid=$!
main_window="$(wait_window '^Orvenda$')" || fail "no window titled Orvenda beside the pipe"
box="$(wait_window '^kestor$')" || fail "no box of the missed event at the window's start"
press "$box" Return
wait_gone "$box" "the missed box"
press "$main_window" F10
wait_exit || fail "the window started beside the pipe did not end after F10"
for _ in $(seq 1 50); do svc="$(service_pids | head -n 1)"; [ -n "$svc" ] && break; sleep 0.1; done
[ -n "$svc" ] || fail "closing the window started no service"
ends_on_term "started at the window's close"
