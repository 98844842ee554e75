#!/usr/bin/env bash
# Builds the Debian package orvenda_<version>_amd64.deb in build/ (after building the program).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
cd "$root/build"
cpack -G DEB
ls "$root"/build/orvenda_*_amd64.deb
