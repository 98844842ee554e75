# Helpers for the desktop journeys: a session bus of the journey's own, a real notification
# server on it, and the program started with a clock that the journey can move.

# start_bus: a private session bus for this journey, exported to everything started after it.
start_bus() {
    desk="$(mktemp -d)"
    # No service starts by itself on it: dunst would, for a notification, where none should be.
    dbus-daemon --config-file="$here/private-bus.conf" --fork --print-address=3 --print-pid=4 \
        3>"$desk/address" 4>"$desk/pid"
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$desk/address")"
    export DBUS_SESSION_BUS_ADDRESS
    bus_pid="$(head -n 1 "$desk/pid")"
    trap stop_desktop EXIT
}

# start_dunst: Debian's dunst on that bus, its context menu answered by a script that picks the
# line holding $DUNST_PICK; dbus-monitor writes every notification call and signal to
# $desk/monitor.log.
start_dunst() {
    cat >"$desk/pick.sh" <<'PICK'
#!/bin/sh
tee -a "$(dirname "$0")/menu.txt" | grep -m 1 -F "$(cat "$(dirname "$0")/pick")"
PICK
    chmod +x "$desk/pick.sh"
    # markup = full: dunst then says it reads body markup, so the body comes escaped.
    printf '[global]\n    markup = full\n    dmenu = %s\n    browser = /bin/true\n' "$desk/pick.sh" >"$desk/dunstrc"
    dunst -config "$desk/dunstrc" >"$desk/dunst.log" 2>&1 &
    dunst_pid=$!
    # Up once it says it reads markup: then it has read its configuration too.
    for _ in $(seq 1 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.Notifications \
            /org/freedesktop/Notifications org.freedesktop.Notifications.GetCapabilities \
            2>/dev/null | grep '"body-markup"' >/dev/null && break
        sleep 0.1
    done
    stdbuf -oL dbus-monitor --session "interface='org.freedesktop.Notifications'" \
        >"$desk/monitor.log" 2>&1 &
    monitor_pid=$!
    sleep 0.3
}

# start_with_clock [ARGS...]: the program again in the journey's folder, on the clock that
# set_clock_offset moves; $! is its pid.
start_with_clock() {
    ( cd "$workdir" && TZ=UTC LD_PRELOAD="$(dpkg -L libfaketime | grep '/libfaketime.so.1$' | head -n 1)" \
        FAKETIME_TIMESTAMP_FILE="$workdir/clock" FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 \
        exec ./kestor "$@" ) >>"$workdir/out.log" 2>&1 &
}
# service_pids: the reminder services started from the journey's folder, one a line.
service_pids() { pgrep -f -x -- "$workdir/kestor --reminders" || true; }
# wait_service: svc is the service that closing the window started, within 5 s.
wait_service() {
    for _ in $(seq 1 50); do
        svc="$(service_pids | head -n 1)"
        [ -n "$svc" ] && return 0
        sleep 0.1
    done
    fail "closing the window started no service"
}
# wait_list_held: until a window holds a followed list open (the service cannot take its lock).
wait_list_held() {
    local held lock
    for _ in $(seq 1 100); do
        held=0
        for lock in "$XDG_STATE_HOME"/orvenda/open-*.lock; do
            flock -n -x "$lock" true 2>/dev/null || held=1
        done
        [ "$held" = 1 ] && return 0
        sleep 0.1
    done
    fail "$1"
}
# look_at MOMENT: the clock moved to MOMENT (seconds since 1970) and the service made to look
# again by touching $list (a faked clock is no clock set the kernel tells of).
look_at() { set_clock_offset $(( $1 - $(date +%s) )); touch "$list"; }
# read_call K: the K-th Notify call, without its byte dumps, into $call; has TEXT WHAT: $call
# holds TEXT, or the journey fails saying WHAT.
read_call() { call="$(notify_block "$1" | grep -v '^  *[0-9a-f][0-9a-f] ')"; }
has() { grep -F -e "$1" <<<"$call" >/dev/null || fail "$2: $call"; }
# expect_reminder K SUMMARY BODY WHAT: within 15 s the K-th notification, with SUMMARY and a body
# that begins with BODY, or the journey fails saying WHAT.
expect_reminder() {
    wait_notify_calls "$1" 15
    read_call "$1"
    has "string \"$2\"" "$4 summary"
    has "string \"$3" "$4 body"
}

# pick CAPTION: that action of the notification on the screen, in dunst's context menu.
pick() {
    local before
    before="$(grep -c 'member=ActionInvoked' "$desk/monitor.log" || true)"
    echo "$1" >"$desk/pick"
    dunstctl context
    for _ in $(seq 1 50); do
        [ "$(grep -c 'member=ActionInvoked' "$desk/monitor.log" || true)" -gt "$before" ] && return 0
        sleep 0.1
    done
    fail "dunst invoked no \"$1\": $(cat "$desk/menu.txt" 2>/dev/null)"
}

stop_desktop() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
    [ -n "${monitor_pid:-}" ] && kill "$monitor_pid" 2>/dev/null || true
    [ -n "${dunst_pid:-}" ] && { kill "$dunst_pid" 2>/dev/null; wait "$dunst_pid" 2>/dev/null; } || true
    [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
}

# start_program_at_offset SECONDS: the program in a new folder, its wall clock SECONDS ahead of
# the real one; set_clock_offset moves it later. Its timer keeps real time.
start_program_at_offset() {
    local lib
    lib="$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime.so.1$' | head -n 1)"
    [ -n "$lib" ] || fail "libfaketime is not installed"
    workdir="$(mktemp -d)"
    cp "$kestor" "$workdir/kestor"
    set_clock_offset "$1"
    ( cd "$workdir" && TZ=UTC LD_PRELOAD="$lib" FAKETIME_TIMESTAMP_FILE="$workdir/clock" \
        FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 exec ./kestor ) >"$workdir/out.log" 2>&1 &
    pid=$!
    main_window="$(wait_window '^Orvenda$')" || fail "no window titled Orvenda"
}
set_clock_offset() { echo "+$1" >"$workdir/clock.new" && mv "$workdir/clock.new" "$workdir/clock"; }

# notify_calls: how many Notify calls the server has had.
notify_calls() { grep -c 'member=Notify$' "$desk/monitor.log" || true; }
# wait_notify_calls N SECONDS: until the server has had N calls, the last one written whole
# (its last argument, the timeout, is an int32).
wait_notify_calls() {
    for _ in $(seq 1 $(( $2 * 10 ))); do
        [ "$(notify_calls)" -ge "$1" ] && notify_block "$1" | grep '^   int32 ' >/dev/null && return 0
        sleep 0.1
    done
    fail "the server had $(notify_calls) notifications, not $1, within $2 s"
}
# notify_block K: the K-th Notify call with its arguments, as dbus-monitor printed it.
notify_block() {
    awk -v k="$1" '/^(method call|method return|signal|error)/ { inside = 0 }
        /member=Notify$/ { n++; inside = (n == k) } inside' "$desk/monitor.log"
}

# open_context_menu ID: right click on the main window's free area, and wait until the menu is
# shown: keys sent before it maps would go to the list on a loaded machine. On such a machine the
# click itself may be lost, so it is given up to three times.
open_context_menu() {
    local pid before
    pid="$(xdotool getwindowpid "$1")"
    for _ in 1 2 3; do
        before="$(visible_window_count "$pid")"
        xdotool mousemove --window "$1" 332 120 click 3
        for _ in $(seq 1 50); do
            [ "$(visible_window_count "$pid")" -gt "$before" ] && return 0
            sleep 0.1
        done
        xdotool key Escape  # a menu shown too late to be counted
        sleep 0.5
    done
    fail "the context menu did not open"
}

# context_menu_last_item ID: the context menu's last item.
context_menu_last_item() {
    open_context_menu "$1"
    xdotool key --delay 80 Up Return
    sleep 0.3
}

# follow_list ID LIST: "Напоминать, когда программа закрыта", the context menu's last item but
# one, then Save; LIST is then among the followed lists within 10 s, or the journey fails.
follow_list() {
    open_context_menu "$1"
    xdotool key --delay 80 Up Up Return
    # The menu gone and the item's work done before Save, on a loaded machine too.
    sleep 1
    press "$1" ctrl+s
    wait_followed "$2" "the saved list is not followed"
}

# wait_followed LIST FAILURE: LIST is among the followed lists within 10 s, else FAILURE.
wait_followed() {
    for _ in $(seq 1 100); do
        grep -qxF "$1" "$XDG_STATE_HOME/orvenda/followed-lists" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "$2"
}

# open_list ID FILE: toolbar button "Открыть", the full name typed into the dialog.
open_list() {
    click_at "$1" 19 45
    local dialog
    dialog="$(wait_window 'Open|Открыть')" || fail "the open dialog did not open"
    type_text "$dialog" "$2"
    press "$dialog" Return
    wait_gone "$dialog" "the open dialog"
}
