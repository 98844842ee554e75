#!/usr/bin/env bash
# Runs the secret-store tests against a real gnome-keyring-daemon, unlocked on a private
# session bus with its own home folder, so no user's keyring is ever touched.
set -euo pipefail
test_program="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" && chmod 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" ORVENDA_PRIVATE_KEYRING=1
export QT_QPA_PLATFORM=offscreen
dbus-run-session -- bash -c '
    printf test | gnome-keyring-daemon --unlock --components=secrets --foreground >/dev/null 2>&1 &
    keyring=$!
    for _ in $(seq 50); do
        gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null \
            | grep -q true && break
        sleep 0.1
    done
    status=0
    "$0" --gtest_filter="SecretStoreKeyring.*" || status=$?
    kill "$keyring" 2>/dev/null || true
    exit $status
' "$test_program" 2> >(grep -v "Failed to set fd limit" >&2)
