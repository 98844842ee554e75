# With a real system tray (Debian's wmdocker) the program's icon sits in it, a click on it brings
# the main window to the front, and F10 still ends the program and takes the icon away.
command -v wmdocker >/dev/null || fail "wmdocker is not installed"
wmdocker >/dev/null 2>&1 &
tray_pid=$!
trap 'kill "$tray_pid" ${other_pid:-} ${pid:-} 2>/dev/null || true' EXIT
# The tray shows itself only once it holds an icon, so it is looked for hidden or not.
tray=""
for _ in $(seq 1 50); do
    tray="$(xdotool search --name '^Docker$' 2>/dev/null | head -n 1 || true)"
    [ -n "$tray" ] && break
    sleep 0.1
done
[ -n "$tray" ] || fail "the tray did not start"

start_program
# The icon: a window of the program's own, embedded in the tray.
icon=""
for _ in $(seq 1 50); do
    icon="$(xwininfo -children -id "$tray" | sed -n 's/^ *\(0x[0-9a-f]*\) "kestor".*/\1/p' | head -n 1)"
    [ -n "$icon" ] && break
    sleep 0.1
done
[ -n "$icon" ] || fail "no icon in the tray"

# The focus on another program's window, then a click on the icon: the main window has it again.
# Without a window manager nobody maps the tray's own window, so the journey does.
xdotool windowmap --sync "$tray"
xmessage -geometry +700+50 -name other "another program" 2>/dev/null &
other_pid=$!
other="$(wait_window '^other$')" || fail "xmessage did not start"
xdotool windowfocus --sync "$other"
[ "$(xdotool getwindowfocus)" = "$other" ] || fail "the focus did not move to the other window"
shot "11-tray"
xdotool mousemove --window "$icon" 12 12 click 1
focused=""
for _ in $(seq 1 30); do
    focused="$(xdotool getwindowfocus)"
    [ "$focused" = "$main_window" ] && break
    sleep 0.1
done
[ "$focused" = "$main_window" ] || fail "the tray click left the focus on $focused, not $main_window"
kill "$other_pid" 2>/dev/null || true

press "$main_window" F10
wait_exit || fail "the program did not end after F10"
sleep 0.3
xwininfo -children -id "$tray" | grep '"kestor"' >/dev/null && fail "the icon stayed in the tray"
true
