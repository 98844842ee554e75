#!/usr/bin/env bash
# Runs the storage tests once more as an unprivileged user, so the permission cases that the
# superuser skips are checked too. Usage: run_unprivileged.sh PATH_TO_TEST_STORAGE
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    echo "not root: the permission cases already ran in test_storage"
    exit 0
fi
if ! command -v runuser >/dev/null 2>&1 || ! id nobody >/dev/null 2>&1; then
    echo "no runuser or no user nobody here"
    exit 0
fi
# The build folder may be closed to other users: run a copy from a folder nobody can read.
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cp "$1" "$dir/test_storage"
chmod 755 "$dir" "$dir/test_storage"
# The user's own state folder, where in-place saves keep their copies and records.
mkdir "$dir/state"
chown nobody "$dir/state"
chmod 700 "$dir/state"
cd "$dir"
runuser -u nobody -- env TMPDIR=/tmp XDG_STATE_HOME="$dir/state" "$dir/test_storage" --gtest_brief=1
