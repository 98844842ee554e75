# "Быстрое добавление..." in the real window: the phrase put in, the preview under it read as a
# screen reader reads it, Enter adds the event in its place in the list, and Save
# writes it; a phrase already past is refused with the editor's message, and the dialog stays.
dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null || fail "the accessibility bus did not start"
state() { /usr/bin/python3 "$here/window_state.py" "$@"; }
# enter_phrase TEXT: the phrase into quick entry's line as an input method hands it over; xdotool
# would change the keyboard map for every Cyrillic letter, which a busy window reads late.
enter_phrase() { state enter "Событие" "$1" || fail "the phrase could not be put in"; }
lists="$(mktemp -d)"
export XDG_CONFIG_HOME="$lists/config"
{ record 01.02.2031 09:30 "Later" ""; } >"$lists/week.ovd"
start_program --new-instance "$lists/week.ovd"
for _ in $(seq 1 50); do [ "$(state lines)" = 2 ] && break; sleep 0.1; done
[ "$(state lines)" = 2 ] || fail "the list did not open"

# The key shown in "Запись" opens it.
press "$main_window" ctrl+shift+Insert
quick="$(wait_window '^Быстрое добавление$')" || fail "Ctrl+Shift+Insert opened no quick entry"
sleep 1  # mapped is not yet taking keys
days=(Пн Вт Ср Чт Пт Сб Вс)
tomorrow="$(date -d tomorrow +%d.%m.%Y)"
day="${days[$(($(date -d tomorrow +%u) - 1))]} $tomorrow"
# preview_says TEXT: the preview under the line comes to say TEXT.
preview_says() {
    for _ in $(seq 1 50); do [ "$(state text 'Будет добавлено')" = "$1" ] && return 0; sleep 0.1; done
    fail "the preview says «$(state text 'Будет добавлено')», not «$1»"
}
# Words handed over, then digits typed by keys: the preview follows each.
enter_phrase "завтра в "
preview_says "$day весь день — в (без времени — весь день)"
type_text "$quick" "15"
preview_says "$day 15:00 — (без темы)"
enter_phrase "завтра в 15 врач"
preview_says "$day 15:00 — врач"
shot "26-quick-preview"
press "$quick" Return
wait_gone "$quick" "quick entry"
for _ in $(seq 1 50); do [ "$(state lines)" = 3 ] && break; sleep 0.1; done
[ "$(state lines)" = 3 ] || fail "the event added is not listed"

# A time already past today is refused as OK refuses it; Esc then closes and adds nothing.
press "$main_window" ctrl+shift+Insert
quick="$(wait_window '^Быстрое добавление$')" || fail "quick entry did not open again"
sleep 1
enter_phrase "01.01.2020 в 10 старое"
press "$quick" Return
box="$(wait_window '^Kestor$')" || fail "the past event was not refused"
press "$box" Return
wait_gone "$box" "the refusal"
window_shown "$quick" || fail "quick entry closed after the refusal"
press "$quick" Escape
wait_gone "$quick" "quick entry"
[ "$(state lines)" = 3 ] || fail "the refused event was listed"

# Saved in order: the new event before the one of 2031.
press "$main_window" ctrl+s
line="$(printf '%s     15:00     %s$$' "$tomorrow" "$(printf 'врач' | iconv -f UTF-8 -t CP1251)")"
for _ in $(seq 1 50); do head -n 1 "$lists/week.ovd" | grep -qF "$line" && break; sleep 0.1; done
head -n 1 "$lists/week.ovd" | grep -qF "$line" \
    || fail "the saved list does not start with the event: $(od -c "$lists/week.ovd" | head -5)"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
rm -rf "$lists"
