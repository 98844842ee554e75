# An event added and not saved: F10 asks first; Cancel, and Yes with the name dialog cancelled,
# keep the window; No ends the program without a list file.
start_program

click_at "$main_window" 97 45
editor="$(wait_window 'Новая запись')" || fail "the editor did not open"
press "$editor" Tab Tab ctrl+a
type_text "$editor" "2031"
press "$editor" Tab
type_text "$editor" "E2E unsaved"
press "$editor" Return
wait_gone "$editor" "the editor"

# The question carries the program's title.
press "$main_window" F10
question="$(wait_window '^kestor$')" || fail "F10 with an unsaved event asked nothing"
shot "07-question"
press "$question" Escape
wait_gone "$question" "the question"
kill -0 "$pid" 2>/dev/null || fail "Cancel ended the program"
window_shown "$main_window" || fail "Cancel closed the main window"

# Yes ("Да", the default) asks for a name; cancelling that dialog stops the close too.
press "$main_window" F10
question="$(wait_window '^kestor$')" || fail "the second F10 asked nothing"
press "$question" Return
save_dialog="$(wait_window 'Save As|Сохранить')" || fail "Yes did not ask for a file name"
press "$save_dialog" Escape
wait_gone "$save_dialog" "the save dialog"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "a cancelled save ended the program"

# No ("Нет", the next button) ends it without saving; the settings file is written as always.
press "$main_window" F10
question="$(wait_window '^kestor$')" || fail "the third F10 asked nothing"
press "$question" Tab space
wait_exit || fail "No did not end the program"
[ -s "$workdir/kestor.ini" ] || fail "the settings file was not written"
left="$(cd "$workdir" && ls -A | grep -vxE 'kestor|kestor.ini|out.log' || true)"
[ -z "$left" ] || fail "files left beside the program: $left"
