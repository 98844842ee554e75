# What a screen reader follows, seen two ways: over AT-SPI (python3-pyatspi), each key moves the
# event list's focused line, which reads as it shows, is the one selected and is told by the
# events a screen reader listens to, and the answer of "Проверить" and the sync's result in the
# status bar are said once each, the countdown never; and Debian's Orca, speaking through
# speech-dispatcher into a null sink, says those lines and where am I (its debug log).

# A bus of the journey's own on which nothing starts by itself (no secret store, which the sync
# would otherwise start), and the accessibility bus on it as a desktop session starts it.
source "$here/desktop_lib.sh"
start_bus
reader="$(mktemp -d)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
stop_reader() {
    for p in ${orca:-} ${speech:-} ${pulse:-} ${radicale:-} $launcher; do
        kill "$p" 2>/dev/null || true
    done
    rm -rf "$reader" "${server:-}"
    stop_desktop
}
trap stop_reader EXIT
for _ in $(seq 1 100); do
    dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1 && break
    sleep 0.1
done
dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null || fail "the accessibility bus did not start"

# Orca: speech-dispatcher's stand-in voice played into PulseAudio's null sink.
mkdir -p "$reader/home" "$reader/speechd" "$reader/orca"
HOME="$reader/home" XDG_RUNTIME_DIR="$reader/home" pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no -L module-null-sink \
    -L "module-native-protocol-unix socket=$reader/pulse auth-anonymous=1" >/dev/null 2>&1 &
pulse=$!
export PULSE_SERVER="unix:$reader/pulse"
for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
printf 'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\nAudioOutputMethod "pulse"\n' \
    >"$reader/speechd/speechd.conf"
speech-dispatcher -s -t 0 -c unix_socket -S "$reader/speech" -C "$reader/speechd" \
    -L "$reader/speechd" >/dev/null 2>&1 &
speech=$!
export SPEECHD_ADDRESS="unix_socket:$reader/speech"
for _ in $(seq 1 100); do
    [ -S "$reader/speech" ] && break
    sleep 0.1
done
orca --replace -d braille -u "$reader/orca" --debug-file "$reader/orca.log" >/dev/null 2>&1 &
orca=$!
# Orca is listening once the registry knows its listeners (the scripts below add others).
address="$(dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.a11y.Bus.GetAddress | sed -n 's/^ *string "\(.*\)"$/\1/p')"
for _ in $(seq 1 300); do
    dbus-send --address="$address" --dest=org.a11y.atspi.Registry --print-reply \
        /org/a11y/atspi/registry org.a11y.atspi.Registry.GetRegisteredEvents 2>/dev/null \
        | grep -q '"window:activate"' && break
    sleep 0.1
done
# Orca writes its log in blocks: what it said is read once it has ended.
said=()
heard() { said+=("$1|$2"); }
check_heard() {
    kill "$orca"
    for _ in $(seq 1 100); do
        kill -0 "$orca" 2>/dev/null || break
        sleep 0.1
    done
    orca=""
    local spoken entry
    spoken="$(grep -F "SPEECH OUTPUT: '" "$reader/orca.log")"
    for entry in "${said[@]}"; do
        grep -qE -- "${entry%%|*}" <<<"$spoken" || { echo "$spoken" >&2; fail "Orca did not say ${entry#*|}"; }
    done
}

lists="$(mktemp -d)"
lines=("     Дата         Время     Тема cобытия            ")
for day in $(seq 1 30); do
    date="$(printf '%02d.03.2031' "$day")"
    record "$date" 09:30 "Событие $day" "содержание $day" >>"$lists/lines.txt"
    lines+=("$date     09:30     Событие $day")
done
iconv -f UTF-8 -t CP1251 "$lists/lines.txt" >"$lists/lines.ovd"
start_program --new-instance "$lists/lines.ovd"
/usr/bin/python3 "$here/list_reader.py" "$main_window" "${lines[@]}" \
    || fail "the list was not read line by line"
# The keys went Down, Page Down, End, Home and Down: Orca says each line it comes to.
for line in 1 30; do
    heard "'$(printf '%02d.03.2031     09:30     Событие %d' "$line" "$line")\.'" "line $line"
done
heard "'     Дата         Время     Тема cобытия            '" "the header line"
# "Where am I" (the keypad's Enter) names the line and where it stands.
press "$main_window" KP_Enter
heard "'list item\.'" "the line's role in where am I"
heard "'[0-9]+ of 31\.'" "where the line stands in where am I"
sleep 1
check_heard

start_calendar_server
trap stop_reader EXIT
/usr/bin/python3 "$here/results_heard.py" "$main_window" "$calendar" anna e2e-pass \
    || fail "the results were not said once each"
press "$main_window" Escape F10
wait_exit || fail "the program did not end after F10"
rm -rf "$lists"
