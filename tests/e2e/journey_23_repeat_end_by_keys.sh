# A series' end typed in the repeat dialog ends it there, by keys and after a click into a
# greyed field, and "Не повторять" on an occurrence takes the ones still to come away after its
# question; each read from the saved list and its companion.
dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null || fail "the accessibility bus did not start"
lists="$(mktemp -d)"
# keys_slowly ID KEYS...: one key at a time, a moment apart, as a person presses them.
keys_slowly() {
    local id="$1" key
    shift
    for key in "$@"; do
        press "$id" "$key"
        sleep 0.3
    done
}
# count_lines FILE: the records of a saved list.
count_lines() { grep -c . "$1" || true; }
# saved_with N: Save, and the list comes to hold N records.
saved_with() {
    press "$main_window" ctrl+s
    for _ in $(seq 1 100); do
        [ -f "$lists/week.ovd-repeat" ] && [ "$(count_lines "$lists/week.ovd")" = "$1" ] && return 0
        sleep 0.1
    done
    fail "the saved list holds $(count_lines "$lists/week.ovd") records, not $1"
}

# A Monday a week or two ahead; the end typed is ten weeks later or a few days after (a day of
# the month every month has, so no field is refused while typed): eleven Mondays.
first="$(date -d "next monday + 7 days" +%Y-%m-%d)"
for extra in 0 1 2 3 4 5 6; do
    end="$(date -d "$first + $((70 + extra)) days" +%Y-%m-%d)"
    [ "$(date -d "$end" +%-d)" -le 28 ] && break
done
record "$(date -d "$first" +%d.%m.%Y)" "10:00" "Weekly meeting" "Room 4" >"$lists/week.ovd"
start_program "$lists/week.ovd"

# "Повторять..." by the context menu; from the first field back past "Отмена" and OK to the
# last end, "после", up to "до", Space chooses it, Tab goes into its date, typed over, Enter.
press "$main_window" Down
repeat="$(menu_key_opens "$main_window" '^Повторять$' shift+F10 Cyrillic_ve)" \
    || fail "the repeat dialog did not open"
sleep 1  # mapped is not yet taking keys
keys_slowly "$repeat" shift+Tab shift+Tab shift+Tab Up space Tab
type_text "$repeat" "$(date -d "$end" +%d%m%Y)"
shot "22-repeat-until"
press "$repeat" Return
wait_gone "$repeat" "the repeat dialog"
saved_with 11
grep -q "UNTIL=$(date -d "$end" +%Y%m%d)" "$lists/week.ovd-repeat" \
    || fail "the end typed is not the series' end: $(cat "$lists/week.ovd-repeat")"
grep -q "$(date -d "$first + 70 days" +%d.%m.%Y)" "$lists/week.ovd" || fail "the last Monday is missing"

# "Повторять..." on the third, "Только это событие" (the box's first button): the dialog says
# the series' end, "до"; a click into the greyed count of "после" chooses it, 3 typed over the
# number there, Enter: the third and two more, after the two before.
press "$main_window" Down Down
which="$(menu_key_opens "$main_window" '^Kestor$' shift+F10 Cyrillic_ve)" \
    || fail "the question of which did not come"
sleep 0.5
press "$which" Return
wait_gone "$which" "the question of which"
repeat="$(wait_window '^Повторять$')" || fail "the repeat dialog did not open on an occurrence"
read -r x y <<<"$(/usr/bin/python3 "$here/control_centre.py" "spin button" "после")" \
    || fail "the count of после is not on the screen"
xdotool mousemove "$x" "$y" click 1
sleep 0.5
type_text "$repeat" "3"
shot "22-repeat-count"
press "$repeat" Return
wait_gone "$repeat" "the repeat dialog"
saved_with 5
grep -q "COUNT=3" "$lists/week.ovd-repeat" \
    || fail "the count typed is not the new rule's end: $(cat "$lists/week.ovd-repeat")"

# "Повторять..." on the third again, "Только это событие", then "Не повторять" (just before OK,
# by keys) and Yes to how many go: the two after it go, and the third stays, on its own.
which="$(menu_key_opens "$main_window" '^Kestor$' shift+F10 Cyrillic_ve)" \
    || fail "the question of which did not come"
sleep 0.5
press "$which" Return
wait_gone "$which" "the question of which"
repeat="$(wait_window '^Повторять$')" || fail "the repeat dialog did not open on an occurrence"
sleep 1
keys_slowly "$repeat" shift+Tab shift+Tab shift+Tab space
wait_gone "$repeat" "the repeat dialog"
confirm="$(wait_window '^Confirm$')" || fail "Не повторять asked nothing"
shot "22-repeat-stop"
press "$confirm" alt+y
wait_gone "$confirm" "the question of how many"
saved_with 3
third="$(date -d "$first + 14 days" +%d.%m.%Y)"
grep -q "^$third     10:00     Weekly meeting" "$lists/week.ovd" || fail "the third went too"
[ "$(grep -c . "$lists/week.ovd-repeat")" = 2 ] \
    || fail "not one series left: $(cat "$lists/week.ovd-repeat")"
grep -q "UNTIL=$(date -d "$first + 7 days" +%Y%m%d)" "$lists/week.ovd-repeat" \
    || fail "the first series does not end before the third: $(cat "$lists/week.ovd-repeat")"

press "$main_window" F10
wait_exit || fail "the program did not end after F10"
