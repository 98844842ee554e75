# One running copy per user and display: a second start hands its file to the first window
# and ends with status 0; after the first is killed with SIGKILL a new start works.
lists="$(mktemp -d)"
record 05.03.2031 08:00 "Handed over" "from the second start" >"$lists/handed.ovd"
start_program
first_pid=$pid
set +e
( cd "$workdir" && timeout 20 ./kestor "$lists/handed.ovd" ) >"$workdir/second.log" 2>&1
status=$?
set -e
[ "$status" -eq 0 ] || fail "the second start ended with status $status: $(cat "$workdir/second.log")"
kill -0 "$first_pid" || fail "the first copy is gone"
[ "$(xdotool search --onlyvisible --name '^Orvenda$' | wc -l)" -eq 1 ] || fail "more than one main window"
sleep 0.5
shot "07-handed-over"
# The first window now shows the handed list: Save As writes its record.
save_as "$main_window" "$lists/copy.ovd"
cmp "$lists/handed.ovd" "$lists/copy.ovd" || fail "the first window does not show the handed list"

# Killed without a chance to clean up: its socket stays, and must not stop the next start.
kill -9 "$first_pid"
wait "$first_pid" 2>/dev/null || true
start_program "$lists/handed.ovd"
window_shown "$main_window" || fail "no window after the killed copy"
save_as "$main_window" "$lists/copy2.ovd"
cmp "$lists/handed.ovd" "$lists/copy2.ovd" || fail "the new start did not open its file"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
rm -rf "$lists"
