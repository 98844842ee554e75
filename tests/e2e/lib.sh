# Helpers for the journeys: start the program in a fresh folder, find its windows, check, stop.

fail() { echo "FAIL: $*" >&2; [ -n "${E2E_SHOTS:-}" ] && shot "failure"; exit 1; }

# Saves a screenshot of the whole screen when E2E_SHOTS names a folder.
shot() {
    [ -n "${E2E_SHOTS:-}" ] || return 0
    mkdir -p "$E2E_SHOTS"
    import -window root "$E2E_SHOTS/$1.png" 2>/dev/null || true
}

# start_program [ARGS...]: copies the program into a new folder (its settings file goes beside
# it) and starts it there with the arguments.
start_program() {
    workdir="$(mktemp -d)"
    cp "$kestor" "$workdir/kestor"
    ( cd "$workdir" && exec ./kestor "$@" ) >"$workdir/out.log" 2>&1 &
    pid=$!
    main_window="$(wait_window '^Orvenda$')" || fail "no window titled Orvenda"
}

# wait_window REGEX: the id of the first visible window whose title matches, within 15 s.
wait_window() {
    local id
    id="$(timeout 15 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1)" || return 1
    [ -n "$id" ] || return 1
    echo "$id"
}

# window_shown ID: the window is mapped and viewable.
window_shown() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }

# press ID KEYS...: focuses the window (there is no window manager) and sends the keys.
press() {
    local id="$1"; shift
    xdotool windowfocus --sync "$id" key --delay 60 "$@"
}

# visible_window_count PID: how many windows of PID are mapped. A window that goes away while
# xdotool walks the tree makes it fail with BadWindow; the walk is then taken again (the main
# window is always there, so finding nothing is such a failure too).
visible_window_count() {
    local ids
    for _ in 1 2 3 4 5; do
        if ids="$(xdotool search --onlyvisible --pid "$1" 2>/dev/null)"; then
            wc -l <<<"$ids"
            return 0
        fi
        sleep 0.05
    done
    echo 0
}

# menu_key_opens ID TITLE MENUKEY ITEMKEY: opens a menu of window ID with MENUKEY, waits until
# it is shown, picks the item with ITEMKEY and prints the id of the window titled TITLE that it
# opens. On a loaded machine a menu or a key may be lost, so the whole is tried up to three times.
menu_key_opens() {
    local id="$1" title="$2" menukey="$3" itemkey="$4" pid before win
    pid="$(xdotool getwindowpid "$id")"
    for _ in 1 2 3; do
        before="$(visible_window_count "$pid")"
        press "$id" "$menukey"
        for _ in $(seq 1 50); do
            [ "$(visible_window_count "$pid")" -gt "$before" ] && break
            sleep 0.1
        done
        xdotool key --delay 60 "$itemkey"
        win="$(timeout 5 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -n 1)"
        [ -n "$win" ] && { echo "$win"; return 0; }
        xdotool key Escape  # a menu left open
        sleep 0.5
    done
    return 1
}

# click_at ID X Y: a left click at window coordinates (the toolbar lies under the menu bar).
click_at() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# wait_gone ID WHAT: the window is hidden or gone within 5 s, or the journey fails.
wait_gone() {
    for _ in $(seq 1 50); do
        window_shown "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    fail "$2 did not close"
}

# type_text ID TEXT: focuses the window and types the text.
type_text() { xdotool windowfocus --sync "$1" type --delay 40 "$2"; }

# wait_exit: the program ends by itself within 10 s.
wait_exit() {
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; return 0; }
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    return 1
}

# save_as ID PATH: Save As (Ctrl+Shift+S), typing PATH into the dialog, and waits for the file.
save_as() {
    press "$1" ctrl+shift+s
    local dialog
    dialog="$(wait_window 'Save As|Сохранить')" || fail "the save dialog did not open"
    type_text "$dialog" "$2"
    press "$dialog" Return
    # A loaded machine may take a while to write; a fault never writes at all.
    for _ in $(seq 1 200); do
        [ -e "$2" ] && return 0
        sleep 0.1
    done
    fail "Save As did not write $2"
}

# record DATE TIME THEME CONTENT: one list file line, ended by CR LF.
record() { printf '%s     %s     %s$$%s\r\n' "$1" "$2" "$3" "$4"; }

# start_calendar_server: Radicale on a free port, user anna (password e2e-pass) with her calendar
# made; sets server (its folder, removed at exit), port, radicale (its pid) and calendar (the URL).
start_calendar_server() {
    server="$(mktemp -d)"
    htpasswd -bcm "$server/users" anna e2e-pass 2>/dev/null
    port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    /usr/bin/python3 -m radicale --config "" --server-hosts "127.0.0.1:$port" \
        --storage-filesystem-folder "$server/collections" --auth-type htpasswd \
        --auth-htpasswd-filename "$server/users" --auth-htpasswd-encryption md5 \
        --rights-type owner_only --logging-level error &
    radicale=$!
    trap 'kill $radicale 2>/dev/null || true; rm -rf "$server"' EXIT
    calendar="http://127.0.0.1:$port/anna/e2e/"
    for _ in $(seq 1 100); do
        curl -s -o /dev/null -u anna:e2e-pass -X PROPFIND "http://127.0.0.1:$port/anna/" && break
        sleep 0.1
    done
    curl -s -o /dev/null -u anna:e2e-pass -X MKCALENDAR "$calendar" || fail "no calendar on the server"
}

# A screen of its own, WIDTH x HEIGHT, for the rows of a journey: DISPLAY points at it until
# end_screen gives the journey's display back. xvfb_pid names its server.
start_screen() {
    xvfb_out="$(mktemp)"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "${1}x${2}x24" 3>"$xvfb_out" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 1 100); do [ -s "$xvfb_out" ] && break; sleep 0.05; done
    [ -s "$xvfb_out" ] || fail "${1}x${2}: Xvfb did not start"
    saved_display="$DISPLAY"
    export DISPLAY=":$(head -n 1 "$xvfb_out")"
}
end_screen() {
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -f "$xvfb_out"
    export DISPLAY="$saved_display"
}
