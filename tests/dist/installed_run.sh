#!/usr/bin/env bash
# Installs into a temporary prefix and runs the installed program as a user who may not write
# its folder: it opens the list it is given, reminds, ends on F10 without an error box, and keeps
# its settings in $XDG_CONFIG_HOME/orvenda. The same binary copied into a folder of the user's
# own writes kestor.ini beside itself. Usage: installed_run.sh BUILD_DIR
set -euo pipefail
build="$(readlink -f "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${ORVENDA_E2E_INSIDE:-}" ]; then
    export ORVENDA_E2E_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" "$build"
fi
source "$here/../e2e/lib.sh"

top="$(mktemp -d)"
trap 'rm -rf "$top"' EXIT
chmod 755 "$top"
prefix="$top/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
chmod -R a+rX,go-w "$prefix"

# The user: nobody when we are root; otherwise ourselves, with the program's folder closed.
if [ "$(id -u)" -eq 0 ]; then
    id nobody >/dev/null 2>&1 || { echo "no user nobody: skipped"; exit 0; }
    as_user() { runuser -u nobody -- "$@"; }
    user_dir() { mkdir -p "$1"; chown nobody "$1"; }
else
    chmod a-w "$prefix/bin"
    as_user() { "$@"; }
    user_dir() { mkdir -p "$1"; }
fi
as_user test ! -w "$prefix/bin" || { echo "the program's folder is writable for the user"; exit 1; }
home="$top/home"
user_dir "$home"
xauth_copy="$top/xauthority"
cp "${XAUTHORITY:?}" "$xauth_copy"
chmod 644 "$xauth_copy"

# run_as_user LOG PROGRAM ARGS...: starts the program as the user with a clean environment.
run_as_user() {
    local log="$1"; shift
    as_user env -i HOME="$home" DISPLAY="$DISPLAY" XAUTHORITY="$xauth_copy" PATH=/usr/bin:/bin \
        LANG=C.UTF-8 "$@" >"$log" 2>&1 &
    pid=$!
}

eight_lines() {
    printf '[1.1]\r\nColor=-16777211\r\nFontColor=-16777208\r\nFontSize=8\r\n[1.2]\r\nColor2=-16777211\r\nFontColor2=-16777208\r\nFontSize2=8\r\n'
}

# An event whose five-minute reminder falls 30 to 90 seconds from now.
lists="$top/lists"
user_dir "$lists"
due=$(( ($(date +%s) + 300 + 90) / 60 * 60 ))
printf '%s     Installed reminder$$From the menu\r\n' "$(date -d "@$due" '+%d.%m.%Y     %H:%M')" \
    >"$lists/remind.ovd"
chmod 644 "$lists/remind.ovd"

run_as_user "$top/installed.log" "$prefix/bin/kestor" "$lists/remind.ovd"
main_window="$(wait_window '^Orvenda$')" || fail "the installed program shows no window: $(cat "$top/installed.log")"
box="$(timeout $(( due - 300 - $(date +%s) + 30 )) xdotool search --sync --onlyvisible --name '^kestor$' 2>/dev/null | head -n 1)" \
    || fail "no five-minute reminder by $(date -d "@$(( due - 300 ))" +%T) (now $(date +%T))"
shot "installed-reminder"
press "$box" Return
wait_gone "$box" "the reminder box"
press "$main_window" F10
wait_exit || fail "the installed program did not end after F10 (an error box?)"
[ ! -e "$prefix/bin/kestor.ini" ] || fail "a settings file appeared in the program's folder"
eight_lines >"$top/expected.ini"
cmp "$top/expected.ini" "$home/.config/orvenda/kestor.ini" || fail "~/.config/orvenda/kestor.ini does not hold the eight lines"
folder_mode="$(stat -c %a "$home/.config/orvenda")"
[ "$folder_mode" = 700 ] || fail "the settings folder was made with mode $folder_mode"

# XDG_CONFIG_HOME is followed; the same binary in a folder of the user's own writes beside itself.
portable="$top/portable"
user_dir "$portable"
cp "$prefix/bin/kestor" "$portable/kestor"
chmod 755 "$portable/kestor"
[ "$(id -u)" -ne 0 ] || chown nobody "$portable/kestor"
run_as_user "$top/portable.log" "$portable/kestor" --new-instance
main_window="$(wait_window '^Orvenda$')" || fail "the portable copy shows no window"
press "$main_window" F10
wait_exit || fail "the portable copy did not end after F10"
cmp "$top/expected.ini" "$portable/kestor.ini" || fail "the portable copy did not write kestor.ini beside itself"

config="$top/config"
user_dir "$config"
as_user env -i HOME="$home" XDG_CONFIG_HOME="$config" DISPLAY="$DISPLAY" XAUTHORITY="$xauth_copy" \
    PATH=/usr/bin:/bin "$prefix/bin/kestor" --new-instance >"$top/xdg.log" 2>&1 &
pid=$!
main_window="$(wait_window '^Orvenda$')" || fail "no window with XDG_CONFIG_HOME set"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
cmp "$top/expected.ini" "$config/orvenda/kestor.ini" || fail "XDG_CONFIG_HOME was not followed"
# Run by root, the installed program still keeps its settings in root's own folder: the program's
# folder belongs to the package manager.
if [ "$(id -u)" -eq 0 ]; then
    roothome="$top/roothome"
    mkdir -p "$roothome"
    env -i HOME="$roothome" DISPLAY="$DISPLAY" XAUTHORITY="$xauth_copy" PATH=/usr/bin:/bin \
        LANG=C.UTF-8 "$prefix/bin/kestor" --new-instance >"$top/root.log" 2>&1 &
    pid=$!
    main_window="$(wait_window '^Orvenda$')" || fail "no window for root"
    press "$main_window" F10
    wait_exit || fail "the program run by root did not end after F10"
    [ ! -e "$prefix/bin/kestor.ini" ] || fail "root's run wrote kestor.ini into the program's folder"
    cmp "$top/expected.ini" "$roothome/.config/orvenda/kestor.ini" || fail "root's settings are not in its own folder"
fi
echo "installed program passed"
