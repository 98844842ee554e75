# One running copy per user and display: a second start hands its file to the first window
# (whatever bytes its name is made of) and ends with status 0, and waits for an open editor;
# after the first is killed with SIGKILL a new start works.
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

# With the editor open a hand-over waits: the file opens once the editor is closed, so what is
# typed there never lands in another list.
record 06.03.2031 09:00 "Second list" "handed while editing" >"$lists/second.ovd"
click_at "$main_window" 97 45
editor="$(wait_window 'Новая запись')" || fail "the editor did not open"
( cd "$workdir" && timeout 20 ./kestor "$lists/second.ovd" ) >"$workdir/third.log" 2>&1 \
    || fail "the start while editing failed: $(cat "$workdir/third.log")"
sleep 1
window_shown "$editor" || fail "the hand-over closed the editor"
shot "07-handed-while-editing"
save_as "$main_window" "$lists/during.ovd"
cmp "$lists/handed.ovd" "$lists/during.ovd" || fail "the handed file opened under the editor"
press "$editor" Escape
wait_gone "$editor" "the editor"
sleep 1
save_as "$main_window" "$lists/after.ovd"
cmp "$lists/second.ovd" "$lists/after.ovd" || fail "the handed file did not open after the editor closed"

# A list named in Windows-1251 ("дела.ovd"), not UTF-8, is handed over by its very bytes.
cp1251=$'\xe4\xe5\xeb\xe0.ovd'
record 07.03.2031 10:00 "Not UTF-8" "named in Windows-1251" >"$lists/$cp1251"
( cd "$workdir" && timeout 20 ./kestor "$lists/$cp1251" ) >"$workdir/fourth.log" 2>&1 \
    || fail "the start with a name that is not UTF-8 failed: $(cat "$workdir/fourth.log")"
sleep 1
save_as "$main_window" "$lists/named.ovd"
cmp "$lists/$cp1251" "$lists/named.ovd" || fail "the list named in Windows-1251 did not open in the first window"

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
