# The window as a screen reader reads it (AT-SPI through python3-pyatspi, with the desktop's
# accessibility bus): in the start state, with a list opened, with the editor open, and in the
# appearance, server and repeat dialogs.
dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null || fail "the accessibility bus did not start"
reader() { /usr/bin/python3 "$here/screen_reader.py" "$@" || fail "screen reader view of $1"; }
lists="$(mktemp -d)"
{ record 01.02.2031 09:30 "Первое" "один"; record 02.02.2031 10:00 "Второе" "два"; } \
    | iconv -f UTF-8 -t CP1251 >"$lists/reader.ovd"
start_program
reader start
# A second start hands the list to the running window, which opens it.
( cd "$workdir" && ./kestor "$lists/reader.ovd" ) || fail "the second start did not hand over"
reader list "$lists/reader.ovd"
press "$main_window" Insert
wait_window 'Новая запись' >/dev/null || fail "Insert did not open the editor"
reader editor
press "$main_window" Escape
press "$main_window" F8
options="$(wait_window 'Настройка внешнего вида')" || fail "F8 did not open the appearance dialog"
reader options
press "$options" Escape
wait_gone "$options" "the appearance dialog"
press "$main_window" alt+y r
server="$(wait_window 'Календарь на сервере')" || fail "the server dialog did not open"
reader server
press "$server" Escape
wait_gone "$server" "the server dialog"
# "Повторять..." on the first record, from the keyboard.
press "$main_window" Down alt+Cyrillic_ze Cyrillic_ve
repeat="$(wait_window '^Повторять$')" || fail "Alt+З В did not open the repeat dialog"
reader repeat
press "$repeat" Escape
wait_gone "$repeat" "the repeat dialog"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
rm -rf "$lists"
