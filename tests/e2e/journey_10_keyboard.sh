# The list without a mouse: Down selects a record and shows its content, Enter opens the editor
# on it, Delete with Yes removes it, Ctrl+S saves.
lists="$(mktemp -d)"
{ record 01.02.2031 09:30 "Keyboard one" "first content"; record 02.02.2031 10:00 "Keyboard two" "second content"; } \
    >"$lists/keys.ovd"
start_program --new-instance "$lists/keys.ovd"
# The list opens once the window is up; give a loaded machine a moment.
sleep 1.5
press "$main_window" Down Down
shot "08-second-selected"
press "$main_window" Return
editor="$(wait_window 'Редактировать')" || fail "Enter did not open the editor on the selected record"
shot "08-editor"
press "$editor" Escape
wait_gone "$editor" "the editor"
press "$main_window" Delete
confirm="$(wait_window '^Confirm$')" || fail "Delete asked nothing"
press "$confirm" Return
wait_gone "$confirm" "the confirmation"
press "$main_window" ctrl+s
expected="$(record 01.02.2031 09:30 "Keyboard one" "first content")"
for _ in $(seq 1 200); do
    [ "$(cat "$lists/keys.ovd")" = "$expected" ] && break
    sleep 0.1
done
[ "$(cat "$lists/keys.ovd")" = "$expected" ] || fail "the second record was not deleted: $(od -c "$lists/keys.ovd" | head -5)"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
rm -rf "$lists"
