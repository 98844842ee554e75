#!/usr/bin/env bash
# vdirsyncer + khal as another client of a calendar: copies it into a folder of its own and
# prints khal's list of the days asked for, one "START END TITLE LOCATION" a line, in TZ's zone.
#     khal_peer.sh URL USER PASSWORD FROM DAYS
set -euo pipefail
url="$1" user="$2" password="$3" from="$4" days="$5"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/local"
cat > "$dir/vdirsyncer" <<CONF
[general]
status_path = "$dir/status/"
[pair cal]
a = "remote"
b = "local"
collections = null
[storage remote]
type = "caldav"
url = "$url"
username = "$user"
password = "$password"
[storage local]
type = "filesystem"
path = "$dir/local/"
fileext = ".ics"
CONF
cat > "$dir/khal" <<CONF
[calendars]
[[cal]]
path = $dir/local/
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
local_timezone = ${TZ:-UTC}
default_timezone = ${TZ:-UTC}
CONF
export HOME="$dir"
vdirsyncer -c "$dir/vdirsyncer" discover >/dev/null 2>&1 </dev/null
vdirsyncer -c "$dir/vdirsyncer" sync >/dev/null 2>&1
khal -c "$dir/khal" list "$from" "${days}d" --day-format "" \
    --format "{start} {end} {title} {location}" 2>/dev/null | sed '/^$/d'
