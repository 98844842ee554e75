# With a real system tray (Debian's wmdocker) the program's icon sits in it, and F10 still ends
# the program and takes the icon away.
command -v wmdocker >/dev/null || fail "wmdocker is not installed"
wmdocker >/dev/null 2>&1 &
tray_pid=$!
trap 'kill "$tray_pid" ${pid:-} 2>/dev/null || true' EXIT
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
shot "11-tray"

press "$main_window" F10
wait_exit || fail "the program did not end after F10"
sleep 0.3
xwininfo -children -id "$tray" | grep '"kestor"' >/dev/null && fail "the icon stayed in the tray"
true
