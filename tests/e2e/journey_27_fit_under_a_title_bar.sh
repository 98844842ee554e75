# The main window and the editor under a real window manager (openbox, with its title bars and
# borders): on each screen and scale the whole frame, status bar included, ends up on the
# screen, because the fit is taken again once the window manager has framed the window.

# framed_geometry ID: "X Y W H" of the window with its frame, in the screen's pixels; nothing
# until the window manager has framed it.
framed_geometry() {
    local extents x y w h
    extents="$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')"
    [ -n "$extents" ] || return 1
    read -r left right top bottom <<<"$extents"
    read -r x y w h <<<"$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4}
        /Absolute upper-left Y/ {y=$4} /^ *Width:/ {w=$2} /^ *Height:/ {h=$2}
        END {print x, y, w, h}')"
    echo $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
}

# lies_on_screen NAME WHAT ID WIDTH HEIGHT: within 10 s the framed window comes to lie wholly on
# the screen and stays there for a moment (a fit that comes too late or not at all fails).
lies_on_screen() {
    local name="$1" what="$2" id="$3" sw="$4" sh="$5" x y w h last="" steady=0
    for _ in $(seq 1 100); do
        if read -r x y w h < <(framed_geometry "$id") && [ -n "$h" ] && [ "$x" -ge 0 ] &&
            [ "$y" -ge 0 ] && [ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ]; then
            if [ "$last" = "$x $y $w $h" ]; then
                steady=$((steady + 1))
                if [ "$steady" -ge 3 ]; then
                    echo "$name: $what framed at $x,$y, $w x $h"
                    return 0
                fi
            else
                steady=0
            fi
            last="$x $y $w $h"
        else
            last=""
            steady=0
        fi
        sleep 0.1
    done
    fail "$name: the framed $what ($(framed_geometry "$id" || echo unframed)) leaves the ${sw}x${sh} screen"
}

# A failed row leaves no server, window manager or program behind.
trap 'kill ${pid:-} ${wm_pid:-} ${xvfb_pid:-} 2>/dev/null || true' EXIT
# name, screen width and height, scale
while read -r name sw sh scale; do
    [ -n "$name" ] || continue
    start_screen "$sw" "$sh"
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    # Openbox names its theme once it has loaded it, just before it takes the windows in; the
    # check window it makes first comes before its fonts are read, which a busy machine may take
    # seconds over.
    for _ in $(seq 1 200); do
        xprop -root _OB_THEME 2>/dev/null | grep -q '=' && break
        sleep 0.05
    done
    xprop -root _OB_THEME | grep -q '=' || fail "$name: openbox did not start"
    QT_SCALE_FACTOR="$scale" start_program --new-instance
    lies_on_screen "$name" "main window" "$main_window" "$sw" "$sh"
    press "$main_window" Insert
    editor="$(wait_window 'Новая запись')" || fail "$name: Insert did not open the editor"
    lies_on_screen "$name" "editor" "$editor" "$sw" "$sh"
    shot "26-$name"
    press "$editor" Escape
    wait_gone "$editor" "$name: the editor"
    press "$main_window" F10
    wait_exit || fail "$name: the program did not end after F10"
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
    end_screen
done <<'ROWS'
laptop-scale-1 1366 768 1
laptop-scale-1.5 1366 768 1.5
laptop-scale-2 1366 768 2
desktop-scale-1 1920 1080 1
desktop-scale-1.5 1920 1080 1.5
desktop-scale-2 1920 1080 2
ROWS
