# An event 5 min 30 s ahead: its five-minute box is left open, the countdown goes on, and the
# at-time box joins it on time. The program's clock runs ten times fast (libfaketime), its timer
# with it, so the five and a half minutes pass in about half a minute.
command -v faketime >/dev/null || fail "faketime is not installed"

workdir="$(mktemp -d)"
cp "$kestor" "$workdir/kestor"
# A fixed day, so that the event's minute is known: the program starts at 09:54:30 of it.
day="$(date -u '+%d.%m.%Y')"
printf '%s     10:00     E2E stack$$Hall\r\n' "$day" >"$workdir/stack.ovd"
( cd "$workdir" && TZ=UTC exec faketime -f "@$(date -u '+%Y-%m-%d') 09:54:00 x10" ./kestor ) \
    >"$workdir/out.log" 2>&1 &
pid=$!
main_window="$(wait_window '^Orvenda$')" || fail "no window titled Orvenda"

click_at "$main_window" 19 45
open_dialog="$(wait_window 'Open|Открыть')" || fail "the open dialog did not open"
type_text "$open_dialog" "$workdir/stack.ovd"
press "$open_dialog" Return
wait_gone "$open_dialog" "the open dialog"

# The label's pixels on the screen: they change while the countdown goes on.
eval "$(xdotool getwindowgeometry --shell "$main_window" | sed -n 's/^X=/wx=/p; s/^Y=/wy=/p')"
label_pixels() { import -window root -crop 120x24+$(( wx + 340 ))+$(( wy + 260 )) +repage rgb:- 2>/dev/null | md5sum; }

# The five-minute box comes about 30 program seconds (3 s) after the open.
first="$(timeout 40 xdotool search --sync --onlyvisible --name '^kestor$' 2>/dev/null | head -n 1)" \
    || fail "no five-minute box"
[ -n "$first" ] || fail "no five-minute box"
first_at=$(date +%s.%N)
shot "06-five-minute-box"

# The box stays open; the countdown label behind it keeps changing.
before="$(label_pixels)"
sleep 1
after="$(label_pixels)"
[ "$before" != "$after" ] || fail "the countdown stopped while the five-minute box is open"

# Five program minutes later (30 s here) the at-time box joins the first one.
second=""
for _ in $(seq 1 400); do
    second="$(xdotool search --onlyvisible --name '^kestor$' 2>/dev/null | grep -vx "$first" | head -n 1 || true)"
    [ -n "$second" ] && break
    sleep 0.1
done
[ -n "$second" ] || fail "no at-time box while the five-minute box stood open"
second_at=$(date +%s.%N)
gap=$(echo "($second_at - $first_at) * 10" | bc)
# 300 program seconds, give or take the ticks (1.5 s) and the polling here.
echo "$gap" | awk '{ exit !($1 >= 290 && $1 <= 320) }' \
    || fail "the at-time box came $gap program seconds after the five-minute box, not 300"
window_shown "$first" || fail "the five-minute box went away"
shot "06-two-boxes"

# Each box answers Enter; the newer one is on top.
press "$second" Return
wait_gone "$second" "the at-time box"
window_shown "$first" || fail "closing the at-time box closed the five-minute box too"
press "$first" Return
wait_gone "$first" "the five-minute box"
# A second at-time box may come on the next tick (the count reads 0 for two seconds).
sleep 0.5
for extra in $(xdotool search --onlyvisible --name '^kestor$' 2>/dev/null || true); do
    press "$extra" Return
done
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
