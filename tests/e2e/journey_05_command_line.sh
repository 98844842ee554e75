# The command line: --version and an unknown option answer without a window; a FILE opens at
# start as a confirmed Open would, its name kept for Save, whatever bytes the name is made of; a
# missing FILE gives Open's error box and an empty list.
out="$("$kestor" --version)" || fail "--version did not end with status 0"
[ "$out" = "Orvenda 0.2" ] || fail "--version printed: $out"
set +e
err="$("$kestor" --no-such-option 2>&1 >/dev/null)"
status=$?
set -e
[ "$status" -eq 2 ] || fail "an unknown option ended with status $status, not 2"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "an unknown option printed more than one line: $err"
grep -q -- '--no-such-option' <<<"$err" || fail "the error line does not name the option: $err"

# A list given by name, relative to the working folder, opens at start.
lists="$(mktemp -d)"
{ record 01.02.2031 09:30 "Day one" "first"; record 02.02.2031 10:00 "Day two" "second"; } \
    >"$lists/week.ovd"
start_program --new-instance "file://$lists/week.ovd"
# The list opens once the window is up; give a loaded machine a moment.
sleep 1.5
shot "06-file-opened"
# Save writes to the name the start opened: proof that the list and its name are in place.
: >"$lists/week.ovd.before"
cp "$lists/week.ovd" "$lists/week.ovd.before"
printf '' >"$lists/week.ovd"
press "$main_window" ctrl+s
# Another program emptied the file since it was opened: Save asks first, and "Да" writes.
question="$(wait_window '^[Kk]estor$')" || fail "Save wrote over the changed file without asking"
press "$question" Return
for _ in $(seq 1 200); do
    [ -s "$lists/week.ovd" ] && break
    sleep 0.1
done
cmp "$lists/week.ovd.before" "$lists/week.ovd" || fail "Save did not write the opened list back to its name"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"

# A missing file: Open's error box, then an empty list (saved as 0 bytes).
start_program --new-instance "$lists/missing.ovd"
box="$(wait_window '^Kestor$')" || fail "no error box for a missing file"
shot "06-missing-file"
press "$box" Return
wait_gone "$box" "the error box"
save_as "$main_window" "$lists/empty.ovd"
[ ! -s "$lists/empty.ovd" ] || fail "the list after a missing file is not empty"
kill -0 "$pid" || fail "the program ended after a missing file"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
# A list named in Windows-1251 ("дела.ovd"), not UTF-8: it opens, and Save writes to that very
# name, beside which no other file appears.
named="$(mktemp -d)"
cp1251=$'\xe4\xe5\xeb\xe0.ovd'
cp "$lists/week.ovd.before" "$named/$cp1251"
start_program --new-instance "$named/$cp1251"
sleep 1.5
if error_box="$(timeout 2 xdotool search --onlyvisible --name '^[Kk]estor$' 2>/dev/null | head -n 1)" &&
    [ -n "$error_box" ]; then
    fail "a box came up at the start with a name that is not UTF-8"
fi
printf '' >"$named/$cp1251"
press "$main_window" ctrl+s
question="$(wait_window '^[Kk]estor$')" || fail "Save did not see the list it opened by that name"
press "$question" Return
for _ in $(seq 1 200); do
    [ -s "$named/$cp1251" ] && break
    sleep 0.1
done
cmp "$lists/week.ovd.before" "$named/$cp1251" || fail "the list named in Windows-1251 was not opened and saved back"
[ "$(ls -A "$named" | wc -l)" -eq 1 ] || fail "Save wrote beside the list: $(ls -A "$named" | od -c | head)"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
rm -rf "$lists" "$named"
