#!/usr/bin/env bash
# Installs the missing Debian packages of the lists named, and nothing else:
#   scripts/setup.sh run        what building and running the program need (scripts/packages.txt)
#   scripts/setup.sh run test   and what testing adds (tests/packages.txt)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ $# -eq 0 ]; then
    echo "usage: $0 run [test]" >&2
    exit 2
fi
wanted=()
for list in "$@"; do
    case "$list" in
    run) file="$here/packages.txt" ;;
    test) file="$here/../tests/packages.txt" ;;
    *) echo "No package list named $list (run or test)" >&2; exit 2 ;;
    esac
    if [ ! -f "$file" ]; then
        echo "No package list $file" >&2
        exit 2
    fi
    mapfile -t -O "${#wanted[@]}" wanted < <(grep -vE '^\s*(#|$)' "$file")
done
missing=()
for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "Missing packages (${missing[*]}) and neither root nor sudo to install them." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" "$here/apt-get.sh" update -q
"${sudo[@]}" "$here/apt-get.sh" install -y -q --no-install-recommends "${missing[@]}"
