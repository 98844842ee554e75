# An event a minute ahead, opened from a list file, brings its message box at its time.
start_program

# The event's minute lies 30 to 90 seconds ahead, so the timer sees it ahead first.
due=$(( ($(date +%s) + 90) / 60 * 60 ))
printf '%s     E2E reminder$$Meeting room\r\n' "$(date -d "@$due" '+%d.%m.%Y     %H:%M')" >"$workdir/remind.ovd"

# Toolbar button "Открыть" (first from the left): type the full name into the dialog.
click_at "$main_window" 19 45
open_dialog="$(wait_window 'Open|Открыть')" || fail "the open dialog did not open"
type_text "$open_dialog" "$workdir/remind.ovd"
press "$open_dialog" Return
wait_gone "$open_dialog" "the open dialog"
shot "05-list-opened"

# The box carries the program's title; an error box would too, but it would come at once.
box="$(timeout $(( due - $(date +%s) + 30 )) xdotool search --sync --onlyvisible --name '^kestor$' 2>/dev/null | head -n 1)" \
    || fail "no reminder box by $(date -d "@$due" +%T) (now $(date +%T))"
[ -n "$box" ] || fail "no reminder box"
shown_at=$(date +%s)
[ "$shown_at" -ge $(( due - 1 )) ] || fail "a box came $(( due - shown_at )) s before the event's time"
[ "$shown_at" -le $(( due + 5 )) ] || fail "the reminder box came $(( shown_at - due )) s late"
window_shown "$box" || fail "the reminder box is not shown"
shot "05-reminder-box"
press "$box" Return
wait_gone "$box" "the reminder box"

# The at-time reminder comes once: no second box on the next ticks.
sleep 4
xdotool search --onlyvisible --name '^kestor$' >/dev/null 2>&1 && fail "a second box came"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
