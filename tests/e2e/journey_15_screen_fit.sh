# The main window and the editor inside every screen: screens of their own (small and large),
# the program at scale factors 1 and 2. Where the described place fits it is kept exactly;
# otherwise the window is moved in, and shrunk only when it is larger than the screen.

# geometry ID: "X Y W H" of the window, in the screen's pixels.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}

# name, screen width and height, scale, whether the described place fits, whether it shrinks
while read -r name sw sh scale fits shrinks; do
    [ -n "$name" ] || continue
    start_screen "$sw" "$sh"
    QT_SCALE_FACTOR="$scale" start_program --new-instance
    read -r x y w h <<<"$(geometry "$main_window")"
    echo "$name: main window at $x,$y, $w x $h"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ] ||
        fail "$name: the main window ($x,$y $w x $h) leaves the ${sw}x${sh} screen"
    if [ "$fits" = yes ]; then
        [ "$x" -eq $((350 * scale)) ] && [ "$y" -eq $((348 * scale)) ] ||
            fail "$name: the main window left its place 350,348 for $x,$y although it fits"
    fi
    if [ "$shrinks" = no ]; then
        [ "$w" -eq $((516 * scale)) ] || fail "$name: the main window is $w wide, not $((516 * scale))"
    fi
    press "$main_window" Insert
    editor="$(wait_window 'Новая запись')" || fail "$name: Insert did not open the editor"
    read -r ex ey ew eh <<<"$(geometry "$editor")"
    echo "$name: editor at $ex,$ey, $ew x $eh"
    [ "$ex" -ge 0 ] && [ "$ey" -ge 0 ] && [ $((ex + ew)) -le "$sw" ] && [ $((ey + eh)) -le "$sh" ] ||
        fail "$name: the editor ($ex,$ey $ew x $eh) leaves the ${sw}x${sh} screen"
    # Over the main window: the two overlap.
    [ "$ex" -lt $((x + w)) ] && [ $((ex + ew)) -gt "$x" ] && [ "$ey" -lt $((y + h)) ] &&
        [ $((ey + eh)) -gt "$y" ] || fail "$name: the editor opened away from the main window"
    shot "15-$name"
    press "$editor" Escape
    press "$main_window" F10
    wait_exit || fail "$name: the program did not end after F10"
    end_screen
done <<'ROWS'
large-scale-1 1920 1080 1 yes no
small-scale-1 800 600 1 no no
large-scale-2 2560 1440 2 yes no
medium-scale-2 1280 1024 2 no no
small-scale-2 800 600 2 no yes
ROWS
