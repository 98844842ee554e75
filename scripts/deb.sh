#!/usr/bin/env bash
# Builds the Debian package orvenda_<version>_amd64.deb in build/: the program and the files it
# installs, never the tests (a build/ that has them keeps them, unbuilt here).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ ! -f "$root/build/CMakeCache.txt" ]; then
    export ORVENDA_TESTS=OFF
fi
"$root/scripts/build.sh" --target kestor dist_files
cd "$root/build"
cpack -G DEB
ls "$root"/build/orvenda_*_amd64.deb
