# Every menu item from the keyboard alone: Alt and the underlined letter, in the Russian layout
# and with the Latin letter on the same key, the arrows and Enter, Shift+F10 and the Menu key;
# each command is seen to run (its window opens, its check mark moves, its file is written).
dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null || fail "the accessibility bus did not start"
state() { /usr/bin/python3 "$here/window_state.py" "$@"; }
lists="$(mktemp -d)"
export XDG_CONFIG_HOME="$lists/config"
{ record 01.02.2031 09:30 "Keys one" "first"; record 02.02.2031 10:00 "Keys two" "second"; } \
    >"$lists/keys.ovd"
start_program --new-instance "$lists/keys.ovd"
for _ in $(seq 1 50); do [ "$(state lines)" = 3 ] && break; sleep 0.1; done
[ "$(state lines)" = 3 ] || fail "the list did not open"

# keys_open_window WHAT REGEX KEYS...: the keys open a window titled REGEX, which Escape closes.
keys_open_window() {
    local what="$1" title="$2"; shift 2
    press "$main_window" "$@"
    local id
    id="$(wait_window "$title")" || fail "$what: $* opened no window titled $title"
    press "$id" Escape
    wait_gone "$id" "$what"
}
# keys_check WHAT ITEM KEYS...: the keys put the check mark on the menu item ITEM.
keys_check() {
    local what="$1" item="$2"; shift 2
    press "$main_window" "$@"
    for _ in $(seq 1 30); do state checked "$item" && return 0; sleep 0.1; done
    fail "$what: $* did not check $item"
}

# "Файл", opened with Alt+Ф and with Alt+A (the same key in the Latin layout).
keys_open_window "Открыть" 'Открыть|Open|Find' alt+Cyrillic_ef Cyrillic_o
keys_open_window "Сохранить как..." 'Сохранить|Save' alt+a r
keys_open_window "Экспорт в iCalendar..." 'Сохранить|Save' alt+Cyrillic_ef Cyrillic_e
keys_open_window "Импорт из iCalendar..." 'Открыть|Open|Find' alt+a b
keys_open_window "Синхронизировать" '^Kestor$' alt+a p
before="$(stat -c %.9Y "$lists/keys.ovd")"
press "$main_window" alt+a c
for _ in $(seq 1 50); do [ "$(stat -c %.9Y "$lists/keys.ovd")" != "$before" ] && break; sleep 0.1; done
[ "$(stat -c %.9Y "$lists/keys.ovd")" != "$before" ] || fail "Сохранить: Alt+A C wrote nothing"

# "Запись", with Alt+З and Alt+P.
keys_open_window "Добавить" 'Новая запись' alt+Cyrillic_ze Cyrillic_de
press "$main_window" Down
keys_open_window "Редактировать" 'Редактировать' alt+p h
press "$main_window" alt+p e
confirm="$(wait_window '^Confirm$')" || fail "Удалить asked nothing"
press "$confirm" alt+n
wait_gone "$confirm" "the confirmation"
keys_open_window "Поиск" 'Поиск записи' alt+Cyrillic_ze Cyrillic_pe
keys_open_window "Повторять..." '^Повторять$' alt+Cyrillic_ze Cyrillic_ve
keys_open_window "Повторять..." '^Повторять$' alt+p d
keys_open_window "Быстрое добавление..." '^Быстрое добавление$' alt+Cyrillic_ze Cyrillic_be
keys_open_window "Быстрое добавление..." '^Быстрое добавление$' alt+p comma
keys_open_window "Быстрое добавление..." '^Быстрое добавление$' ctrl+shift+Insert

# "Настройки", with Alt+Н and Alt+Y, and its submenus by their letters.
keys_open_window "Внешний вид" 'Настройка внешнего вида' alt+Cyrillic_en Cyrillic_ve
keys_check "Музыка" "Музыка" alt+y y v
keys_check "Текстовое сообщение" "Текстовое сообщение" alt+Cyrillic_en Cyrillic_en Cyrillic_te
keys_open_window "Запуск программы" 'Открыть|Open|Find' alt+y y p
state checked "Запуск программы" || fail "Запуск программы is not checked"
keys_check "Текстовое сообщение" "Текстовое сообщение" alt+y y n
for row in "10 минут:b" "15 минут:y" "30 минут:e" "1 час:x" "1 день:l" "5 минут:v"; do
    keys_check "Напоминать за" "${row%%:*}" alt+y y y "${row##*:}"
done
keys_check "Напоминать, когда программа закрыта" "Напоминать, когда программа закрыта" alt+y y r
# Off again, so no reminder service starts when the window closes.
press "$main_window" alt+Cyrillic_en Cyrillic_en Cyrillic_ka
for _ in $(seq 1 30); do state checked "Напоминать, когда программа закрыта" || break; sleep 0.1; done
state checked "Напоминать, когда программа закрыта" && fail "Напоминать, когда программа закрыта stayed on"
press "$main_window" alt+y y e
# With no notification server on this bus the program may say so once.
if box="$(timeout 3 xdotool search --sync --onlyvisible --name '^Kestor$' 2>/dev/null | head -n 1)" &&
    [ -n "$box" ]; then
    press "$box" Return
fi
for _ in $(seq 1 30); do state checked "Уведомления рабочего стола" && break; sleep 0.1; done
state checked "Уведомления рабочего стола" || fail "Уведомления рабочего стола: Alt+Y Y E did not check it"
autostart="$XDG_CONFIG_HOME/autostart/io.github.orvenda.Orvenda.desktop"
press "$main_window" alt+Cyrillic_en Cyrillic_ze
for _ in $(seq 1 30); do [ -f "$autostart" ] && break; sleep 0.1; done
[ -f "$autostart" ] || fail "Запускать при входе в систему wrote no autostart entry"
press "$main_window" alt+y p
for _ in $(seq 1 30); do [ ! -f "$autostart" ] && break; sleep 0.1; done
[ ! -f "$autostart" ] || fail "Запускать при входе в систему again left the autostart entry"
keys_open_window "Календарь на сервере..." 'Календарь на сервере' alt+y r

# Alt alone steps into the menu bar; the arrows and Enter reach an item there.
keys_open_window "Внешний вид by the arrows" 'Настройка внешнего вида' alt Right Right Down Return

# The context menu from Shift+F10 and from the Menu key.
keys_check "the context menu's Музыка" "Музыка" shift+F10 v
keys_check "the context menu's Текстовое сообщение" "Текстовое сообщение" Menu Cyrillic_te
keys_open_window "the context menu's Быстрое добавление..." '^Быстрое добавление$' shift+F10 Cyrillic_be

# "О программе" on the menu bar itself, and "Новая база", then "Выход".
keys_open_window "О программе" '^Kestor$' alt+j
press "$main_window" alt+a y
for _ in $(seq 1 30); do [ "$(state lines)" = 1 ] && break; sleep 0.1; done
[ "$(state lines)" = 1 ] || fail "Новая база: the list still shows $(state lines) lines"
press "$main_window" alt+Cyrillic_ef Cyrillic_ve
wait_exit || fail "Выход: the program did not end"
rm -rf "$lists"
