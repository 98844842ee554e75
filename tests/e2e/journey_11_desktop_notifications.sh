# Reminders as desktop notifications through Debian's dunst on a private bus: the item turned on
# in the context menu, the at-time reminder reaching the server with its texts and actions, the
# snooze action "на 1 час" giving exactly one more reminder, a snoozed one, an hour of program
# time later, and nothing sent
# once the item is off. The program's wall clock is moved ahead instead of waiting.
source "$here/desktop_lib.sh"
start_bus
start_dunst

# Two events on a whole minute an hour or more ahead; the program starts 15 s before the first.
first=$(( ($(date +%s) / 60 + 61) * 60 ))
second=$(( first + 4200 ))
start_program_at_offset $(( first - 15 - $(date +%s) ))
{
    printf '%s     Планёрка$$Комната <5> & "зал"\r\n' "$(date -u -d "@$first" '+%d.%m.%Y     %H:%M')"
    printf '%s     Обед$$столовая\r\n' "$(date -u -d "@$second" '+%d.%m.%Y     %H:%M')"
} | iconv -f UTF-8 -t CP1251 >"$workdir/desk.ovd"

# The item, last in the context menu: the program asks the server what it can do.
context_menu_last_item "$main_window"
for _ in $(seq 1 50); do
    grep -q 'member=GetCapabilities' "$desk/monitor.log" && break
    sleep 0.1
done
grep -q 'member=GetCapabilities' "$desk/monitor.log" || fail "turning the item on asked no server"
shot "11-item-on"
xdotool search --onlyvisible --name '^kestor$' >/dev/null 2>&1 && fail "a box came though the server answers"

open_list "$main_window" "$workdir/desk.ovd"
wait_notify_calls 1 25
# The call without its picture's bytes, which dbus-monitor prints in hexadecimal.
read_call 1
has 'string "Orvenda: сейчас"' "summary"
# The application's name and icon come first, as the desktop's list of notifications shows them.
sed -n 2,4p <<<"$call" | tr -d ' \n' | grep -F 'string"Orvenda"uint320string"io.github.orvenda.Orvenda"' \
    >/dev/null || fail "application name and icon: $call"
has "string \"$(date -u -d "@$first" '+%d.%m.%Y %H:%M') Планёрка" "body"
# dunst takes markup, so the body's own "<", ">", "&" and quotes come as entities.
has 'Комната &lt;5&gt; &amp; &quot;зал&quot;"' "escaped body"
grep -A 9 'array \[' <<<"$call" | tr -d ' \n' >"$desk/actions"
grep -F 'string"snooze-5"string"Отложитьна5минут"string"snooze-15"string"на15минут"string"snooze-60"string"на1час"string"open"string"Открыть"' "$desk/actions" \
    >/dev/null || fail "actions: $call"
grep -A 1 '"urgency"' <<<"$call" | grep 'byte 2' >/dev/null || fail "urgency: $call"
grep -A 1 '"desktop-entry"' <<<"$call" | grep 'string "io\.' >/dev/null || fail "desktop-entry: $call"
grep -A 1 '"image-data"' <<<"$call" | grep 'struct' >/dev/null || fail "image-data: $call"
[ "$(dunstctl count displayed)" = 1 ] || fail "dunst shows $(dunstctl count displayed) notifications"
shot "11-notification"

# The reminder box came too, as the kind in force; it is closed.
box="$(wait_window '^kestor$')" || fail "no reminder box beside the notification"
press "$box" Return
wait_gone "$box" "the reminder box"

# The hour's snooze, picked in dunst's own context menu.
echo "на 1 час" >"$desk/pick"
dunstctl context
for _ in $(seq 1 50); do
    grep -q 'member=ActionInvoked' "$desk/monitor.log" && break
    sleep 0.1
done
grep -A 2 'member=ActionInvoked' "$desk/monitor.log" | grep 'string "snooze-60"' >/dev/null \
    || fail "dunst invoked no snooze: $(cat "$desk/menu.txt" 2>/dev/null)"
# Answered, the notification goes from the screen.
for _ in $(seq 1 30); do
    [ "$(dunstctl count displayed)" = 0 ] && break
    sleep 0.1
done
[ "$(dunstctl count displayed)" = 0 ] || fail "the snoozed notification stayed on the screen"

# An hour of program time later: exactly one more notification of the same event.
sleep 1
[ "$(notify_calls)" = 1 ] || fail "the snooze gave a reminder at once"
set_clock_offset $(( first + 300 + 2 - $(date +%s) ))
sleep 3
[ "$(notify_calls)" = 1 ] || fail "the hour's snooze came after five minutes"
set_clock_offset $(( first + 3600 + 2 - $(date +%s) ))
wait_notify_calls 2 10
read_call 2
has 'string "Orvenda: отложенное напоминание"' "snoozed summary"
has 'Комната &lt;5&gt;' "snoozed body"
box="$(wait_window '^kestor$')" || fail "no box with the snoozed reminder"
press "$box" Return
wait_gone "$box" "the snoozed reminder's box"
sleep 4
[ "$(notify_calls)" = 2 ] || fail "the snooze gave $(( $(notify_calls) - 1 )) reminders"

# "Открыть" on the snoozed notification: the record's line is picked and its content shown.
eval "$(xdotool getwindowgeometry --shell "$main_window" | sed -n 's/^X=/wx=/p; s/^Y=/wy=/p')"
content_pixels() { import -window root -crop 300x90+$(( wx + 10 ))+$(( wy + 195 )) +repage rgb:- 2>/dev/null | md5sum; }
empty="$(content_pixels)"
echo "Открыть" >"$desk/pick"
dunstctl context
for _ in $(seq 1 50); do
    grep -A 2 'member=ActionInvoked' "$desk/monitor.log" | grep 'string "open"' >/dev/null && break
    sleep 0.1
done
grep -A 2 'member=ActionInvoked' "$desk/monitor.log" | grep 'string "open"' >/dev/null || fail "dunst invoked no open"
sleep 0.5
[ "$(content_pixels)" != "$empty" ] || fail "Открыть showed no content"
shot "11-opened"

# The item off: the second event's early reminder comes as a box alone.
context_menu_last_item "$main_window"
set_clock_offset $(( second - 298 - $(date +%s) ))
box="$(wait_window '^kestor$')" || fail "no box for the second event"
sleep 2
[ "$(notify_calls)" = 2 ] || fail "a notification went out with the item off"
press "$box" Return
wait_gone "$box" "the second event's box"

press "$main_window" F10
wait_exit || fail "the program did not end after F10"
printf '[1.1]\r\nColor=-16777211\r\nFontColor=-16777208\r\nFontSize=8\r\n[1.2]\r\nColor2=-16777211\r\nFontColor2=-16777208\r\nFontSize2=8\r\n[Reminders]\r\nDesktopNotifications=0\r\n' >"$workdir/expected.ini"
cmp "$workdir/expected.ini" "$workdir/kestor.ini" || fail "kestor.ini: $(od -c "$workdir/kestor.ini")"
