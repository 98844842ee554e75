# An event added through the real editor is listed, and saved through the real save dialog.
start_program

# Toolbar button "Добавить" (third from the left, under the menu bar).
click_at "$main_window" 97 45
editor="$(wait_window 'Новая запись')" || fail "the editor did not open"
# Date fields first in the tab order: move to the year, then the theme; Enter is OK.
press "$editor" Tab Tab ctrl+a
type_text "$editor" "2031"
press "$editor" Tab
type_text "$editor" "E2E event"
shot "03-editor-filled"
press "$editor" Return
wait_gone "$editor" "the editor"
shot "03-event-added"

# Toolbar button "Сохранить": no file yet, so the save dialog asks for a name.
click_at "$main_window" 58 45
save_dialog="$(wait_window 'Save As|Сохранить')" || fail "the save dialog did not open"
type_text "$save_dialog" "$workdir/list.ovd"
press "$save_dialog" Return
for _ in $(seq 1 50); do
    [ -s "$workdir/list.ovd" ] && break
    sleep 0.1
done
[ -s "$workdir/list.ovd" ] || fail "the list was not saved"
grep -q '^[0-9][0-9]\.[0-9][0-9]\.2031     [0-9][0-9]:[0-9][0-9]     E2E event\$\$'$'\r''$' "$workdir/list.ovd" \
    || fail "the saved list does not hold the event: $(od -c "$workdir/list.ovd" | head -5)"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
