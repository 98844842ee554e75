# "Музыка" from a folder the program cannot write: at an event's five-minute mark the chime plays
# as a stream of the program's one sound client, named Orvenda with its icon and for the event;
# the program ends with F10 while it plays, without an abort, and leaves no file anywhere. The
# program's clock runs ten times fast (libfaketime), so the mark comes about 6 s after the start.
command -v faketime >/dev/null || fail "faketime is not installed"
command -v pulseaudio >/dev/null || fail "pulseaudio is not installed"
command -v pactl >/dev/null || fail "pactl is not installed"

# A sound server of the journey's own, its only sink a null sink, suspended so that a stream
# stays listed until its program ends it.
sound="$(mktemp -d)"
HOME="$sound" XDG_RUNTIME_DIR="$sound" XDG_CONFIG_HOME="$sound/config" pulseaudio -n \
    --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no -L module-null-sink \
    -L "module-native-protocol-unix socket=$sound/native auth-anonymous=1" >"$sound/log" 2>&1 &
pulse=$!
trap 'kill $pulse 2>/dev/null || true; rm -rf "$sound"' EXIT
export PULSE_SERVER="unix:$sound/native"
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl suspend-sink null 1 || fail "the sound server did not come up: $(cat "$sound/log")"

workdir="$(mktemp -d)"
cp "$kestor" "$workdir/kestor"
# Where a program may put files of its own, each to stay empty.
mkdir -m 700 "$workdir/runtime" "$workdir/tmp"
day="$(date -u '+%d.%m.%Y')"
printf '%s     10:00     E2E chime$$Hall\r\n' "$day" >"$workdir/chime.ovd"
# The current folder is gone before the program starts: no one can make a file in it.
mkdir "$workdir/gone"
( cd "$workdir/gone" && rmdir "$workdir/gone" &&
    TZ=UTC XDG_RUNTIME_DIR="$workdir/runtime" TMPDIR="$workdir/tmp" \
    exec faketime -f "@$(date -u '+%Y-%m-%d') 09:54:00 x10" "$workdir/kestor" --new-instance \
    "$workdir/chime.ovd" ) >"$workdir/out.log" 2>&1 &
pid=$!
main_window="$(wait_window '^Orvenda$')" || fail "no window titled Orvenda"
press "$main_window" shift+F10 v

# The stream: the program's (faketime starts it as a child of its own), read as the desktop's
# sound settings read it.
stream=""
for _ in $(seq 1 300); do
    stream="$(pactl list sink-inputs | awk -v RS='Sink Input #' '/application.process.binary = "kestor"/')"
    [ -n "$stream" ] && break
    sleep 0.1
done
[ -n "$stream" ] || fail "no stream of the program's at the five-minute mark: $(pactl list sink-inputs)"
shot "22-chime-playing"
grep -q 'application.name = "Orvenda"' <<<"$stream" || fail "the stream is not Orvenda's: $stream"
grep -q 'application.icon_name = "io.github.orvenda.Orvenda"' <<<"$stream" \
    || fail "the stream has not the program's icon: $stream"
grep -q 'media.name = "Напоминание: E2E chime"' <<<"$stream" \
    || fail "the stream is not named for the event: $stream"
clients="$(pactl list clients | grep -c 'application.process.binary = "kestor"')"
[ "$clients" = 1 ] || fail "the program has $clients sound clients, not one: $(pactl list clients)"

press "$main_window" F10
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "the program did not end after F10"; }
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status: $(cat "$workdir/out.log")"
grep -q "Assertion" "$workdir/out.log" && fail "the sound library aborted: $(cat "$workdir/out.log")"
left="$(cd "$workdir" && ls -A | grep -vxE 'kestor|kestor.ini|chime.ovd|out.log|runtime|tmp' || true)"
[ -z "$left" ] || fail "files left beside the program: $left"
[ -z "$(ls -A "$workdir/runtime" "$workdir/tmp" | grep -v ':$' | grep -v '^$' || true)" ] \
    || fail "files left in the runtime or temporary folder: $(ls -lA "$workdir/runtime" "$workdir/tmp")"
rm -rf "$workdir"
