# Notifications remembered on, but no server on the bus: the program says so once at start and
# goes on; the item stays on for the next run.
source "$here/desktop_lib.sh"
start_bus
workdir="$(mktemp -d)"
cp "$kestor" "$workdir/kestor"
printf '[1.1]\r\nColor=-16777211\r\nFontColor=-16777208\r\nFontSize=8\r\n[1.2]\r\nColor2=-16777211\r\nFontColor2=-16777208\r\nFontSize2=8\r\n[Reminders]\r\nDesktopNotifications=1\r\n' >"$workdir/expected.ini"
cp "$workdir/expected.ini" "$workdir/kestor.ini"
( cd "$workdir" && exec ./kestor ) >"$workdir/out.log" 2>&1 &
pid=$!
main_window="$(wait_window '^Orvenda$')" || fail "no window titled Orvenda"
box="$(wait_window '^kestor$')" || fail "no word that the desktop shows no notifications"
shot "11-no-server"
press "$box" Return
wait_gone "$box" "the no-server box"
sleep 3
xdotool search --onlyvisible --name '^kestor$' >/dev/null 2>&1 && fail "told more than once"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
cmp "$workdir/expected.ini" "$workdir/kestor.ini" || fail "kestor.ini changed: $(od -c "$workdir/kestor.ini")"
