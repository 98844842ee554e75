#!/usr/bin/env bash
# Builds the .deb from a built tree and checks it as Debian would: desktop-file-validate,
# appstreamcli, the MIME rule through update-mime-database, and lintian with no error and no
# warning. Usage: check_package.sh BUILD_DIR
set -euo pipefail
build="$(readlink -f "$1")"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

( cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1 ) || { cat "$out/cpack.log" >&2; fail "cpack"; }
deb="$out/orvenda_0.2_amd64.deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$out")"

# The control fields: computed library dependencies, the section and the maintainer.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvenda ] || fail "Package: $(field Package)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
grep -q '<.*@.*>' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
for dep in libqt6widgets6 libqt6gui6 libc6 qt6-translations-l10n; do
    grep -q "$dep" <<<"$(field Depends)" || fail "Depends lacks $dep: $(field Depends)"
done

root="$out/root"
dpkg-deb -x "$deb" "$root"
id=io.github.orvenda.Orvenda
for f in usr/bin/kestor usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
         usr/share/mime/packages/$id.xml usr/share/icons/hicolor/scalable/apps/$id.svg \
         usr/share/man/man1/kestor.1.gz usr/share/man/ru/man1/kestor.1.gz usr/share/orvenda/21.wav usr/share/doc/orvenda/copyright; do
    [ -f "$root/$f" ] || fail "the package lacks /$f"
done
for size in 16 22 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    file "$png" | grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon is $(file -b "$png")"
done
file "$root/usr/share/orvenda/21.wav" | grep -q 'WAVE audio' || fail "21.wav is not a WAV file"

desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=kestor %f' "$root/usr/share/applications/$id.desktop" || fail "Exec is not 'kestor %f'"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

# The MIME rule compiles and gives *.ovd our type.
mkdir -p "$out/mime/packages"
cp "$root/usr/share/mime/packages/$id.xml" "$out/mime/packages/"
update-mime-database "$out/mime" || fail "update-mime-database"
grep -q ':application/x-orvenda-list:\*\.ovd' "$out/mime/globs2" || fail "*.ovd is not application/x-orvenda-list"
grep -qx 'MimeType=application/x-orvenda-list;' "$root/usr/share/applications/$id.desktop" \
    || fail "the desktop entry does not name the list type"

# Both manual pages format without a warning of groff's and name every option and every part
# of the program a user meets.
while read -r page sections; do
    gz="$root/usr/share/man/$page"
    zcat "$gz" | groff -k -ww -z -man -Tutf8 2>"$out/groff.err" || fail "groff failed on $page"
    [ ! -s "$out/groff.err" ] || fail "groff -ww on $page: $(cat "$out/groff.err")"
    man_text="$(MANWIDTH=80 man -l "$gz" 2>"$out/man.err")"
    [ ! -s "$out/man.err" ] || fail "man $page: $(cat "$out/man.err")"
    for opt in --help --version --new-instance --reminders --add --list; do
        grep -q -- "$opt" <<<"$man_text" || fail "$page does not name $opt"
    done
    IFS='|' read -ra wanted <<<"$sections"
    for section in "${wanted[@]}"; do
        grep -q "^$section" <<<"$man_text" || fail "$page has no section $section"
    done
done <<'PAGES'
man1/kestor.1.gz GETTING STARTED|QUICK ENTRY|THE LIST FILE|REMINDERS|NOTIFICATIONS AND SNOOZE|TRAY|ICALENDAR|SYNC|KEYBOARD|FILES|REMOVAL
ru/man1/kestor.1.gz КАК НАЧАТЬ|БЫСТРОЕ ДОБАВЛЕНИЕ|ФАЙЛ СПИСКА|НАПОМИНАНИЯ|УВЕДОМЛЕНИЯ И ОТКЛАДЫВАНИЕ|ЗНАЧОК В ОБЛАСТИ УВЕДОМЛЕНИЙ|ICALENDAR|СИНХРОНИЗАЦИЯ|КЛАВИАТУРА|ФАЙЛЫ|УДАЛЕНИЕ
PAGES

# lintian: no error and no warning (information tags are listed only).
lintian --fail-on error,warning --info "$deb" 2>/dev/null || fail "lintian"
echo "package checks passed: $deb"
