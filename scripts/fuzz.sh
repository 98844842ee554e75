#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers, runs them side by side for
# FUZZ_SECONDS each (default 30) and fails on any finding (an input read for more than 10 s is
# one). The corpus is kept in the build folder between runs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-30}"
targets=(fuzz_list_file fuzz_profile fuzz_sync_state fuzz_ical_import fuzz_ical_paths fuzz_repeat_file fuzz_wave_file fuzz_quick_phrase)

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DORVENDA_FUZZ=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

# run_target NAME: seeds an empty corpus, fuzzes, and leaves one line of result in NAME.result.
run_target() {
    local target="$1"
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    # Inputs that once found a fault, kept in the tree: every run starts from them too.
    if [[ -d "$root/fuzz/regressions/$target" ]]; then
        cp -n "$root/fuzz/regressions/$target"/* "$corpus"/
    fi
    if [[ -z "$(ls -A "$corpus")" ]]; then
        case "$target" in
        fuzz_list_file)
            printf '01.02.2024     09:30     A$$b\x0bc\r\nx\ny\rz\n\r\r\n' >"$corpus/seed1"
            printf 'ab\0cd\r\n' >"$corpus/seed2"
            ;;
        fuzz_profile)
            printf '\0\0\xff\0\0\0[1.1]\r\nColor=-16777211\r\nFontColor=$FF000008\r\nFontSize=8\r\n[1.2]\r\nColor2=-16777211\r\n' >"$corpus/seed1"
            printf '\1\4\7\0\0\0; note\n[ 1.1 ]\n  color = 5\n[A]\nx=0x10\r' >"$corpus/seed2"
            ;;
        fuzz_sync_state)
            printf 'orvenda-sync 1\nlist 6:/a.ovd\nurl 4:http\nuser 1:u\nevery5 1:1\ntoken 0:\nctag 0:\nevents 1:1\nhref 5:a.ics\nuid 1:a\netag 2:"e"\nrepeating 1:0\nrecords 1:1\nrecord 3:A$$\n' >"$corpus/seed1"
            printf 'orvenda-imported 1\nlist 6:/a.ovd\nevents 1:2\nkey 11:a@peer\n2027\ntext 16:0123456789abcdef\nkey 1:b\ntext 16:ffffffffffffffff\n' >"$corpus/seed2"
            ;;
        fuzz_repeat_file)
            # Series as Orvenda writes them, and ones reaching back to 1900 and to the year 100.
            printf 'first=05.01.2026     10:00     Meet$$room 4\trule=FREQ=WEEKLY;BYDAY=MO\tthrough=2027-01-05\tremoved=2026-03-09\tchanged=2026-03-16=17.03.2026     11:00     Meet$$\n' >"$corpus/seed1"
            printf 'first=01.01.1900     10:00     Old$$\trule=FREQ=DAILY\tthrough=1900-01-01\nfirst=01.01.0100     10:00     Old$$\trule=FREQ=WEEKLY;BYDAY=MO,FR;COUNT=2000000000\tthrough=0100-01-01\nfirst=01.01.0100     10:00     M$$\trule=FREQ=MONTHLY;COUNT=99999\tthrough=0100-01-01\n' >"$corpus/seed2"
            ;;
        fuzz_wave_file)
            printf 'RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\1\0\1\0\x22\x56\0\0\x44\xac\0\0\2\0\x10\0data\4\0\0\0abcd' >"$corpus/seed1"
            printf 'RIFF\0\0\0\0WAVELIST\3\0\0\0abc\0fmt \x28\0\0\0\xfe\xff\2\0\x80\xbb\0\0\0\xee\2\0\4\0\x10\0\x16\0\x10\0\3\0\0\0\3\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71data\xff\0\0\0abcdefgh' >"$corpus/seed2"
            ;;
        fuzz_quick_phrase)
            # "завтра в 15 врач" and "с 1 по 3 февраля отпуск" in Windows-1251, after four bytes of now.
            printf '\0\0\0\0\xE7\xE0\xE2\xF2\xF0\xE0 \xE2 15 \xE2\xF0\xE0\xF7' >"$corpus/seed1"
            printf '\1\2\3\4\xF1 1 \xEF\xEE 3 \xF4\xE5\xE2\xF0\xE0\xEB\xFF \xEA\xE0\xE6\xE4\xFB\xE9 \xE4\xE5\xED\xFC' >"$corpus/seed2"
            ;;
        fuzz_ical_import | fuzz_ical_paths)
            printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART;TZID=America/New_York:20270104T100000\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE;TZID=America/New_York:20270111T100000\r\nSUMMARY:A$$b\r\nDESCRIPTION:x\\ny\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:a\r\nRECURRENCE-ID;TZID=America/New_York:20270118T100000\r\nDTSTART:20270118T150000Z\r\nEND:VEVENT\r\nBEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\n' >"$corpus/seed1"
            printf 'BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20261225\r\nRDATE:20261226T120000,20270101T000000Z\r\nSTATUS:CANCELLED\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nDTSTART:20261223T235900\r\nRRULE:FREQ=HOURLY\r\nSUMMARY:$\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$corpus/seed2"
            # A zone of its own: a bounded one, one that never ends, one named like a system zone.
            printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Own\r\nBEGIN:STANDARD\r\nDTSTART:16011028T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0600\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:16010325T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nRDATE:19900325T020000\r\nTZOFFSETFROM:+0500\r\nTZOFFSETTO:+0600\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\nRRULE:FREQ=SECONDLY\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:z1\r\nDTSTART;TZID=Own:20270315T120000\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:z2\r\nDTSTART;TZID=Europe/Berlin:20270715T120000\r\nRRULE:FREQ=MONTHLY;BYDAY=2MO\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:z3\r\nDTSTART;TZID=CEST:20270101T080000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$corpus/seed3"
            # The plain shape the fast path reads: ours, folded, escaped, UTC and floating.
            printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvenda//Orvenda 0.2//RU\r\nBEGIN:VEVENT\r\nUID:cbf29ce484222325-0@orvenda\r\nDTSTAMP:20261223T070000Z\r\nDTSTART:20300307T093000\r\nSUMMARY:Тема\\, с запятой\r\nDESCRIPTION:строка 1\\nстрока 2 и очень длинное продолжение которое перенесено на\r\n  следующую строку\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nDESCRIPTION:Тема\r\nEND:VALARM\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\nDTSTART:20301231T220000Z\r\nSUMMARY:a$$b\r\nX-FOO;A=1:x\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:c\r\nDTSTART;VALUE=DATE:20300101\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$corpus/seed5"
            # Rules with filters, and an override that keeps its own start.
            printf 'BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:r\r\nDTSTART:20261224T090000\r\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1;BYDAY=MO,TU;BYSETPOS=1\r\nRRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30\r\nEXDATE;VALUE=DATE:20270101\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:r\r\nRECURRENCE-ID:20261225T090000\r\nDTSTART:20261225T090000\r\nSUMMARY:own\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:s\r\nDTSTART:20261224T090000\r\nRRULE:FREQ=SECONDLY;BYHOUR=9;BYMINUTE=0\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$corpus/seed4"
            ;;
        esac
    fi
    log="$build/$target.log"
    if "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
        -dict="$root/fuzz/$target.dict" -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
        echo "$target: ${runs:-?} executions in ${seconds} s, no finding" >"$build/$target.result"
        return 0
    fi
    { echo "$target: FINDING (see $log and $artifacts)"; tail -40 "$log"; } >"$build/$target.result"
    return 1
}

pids=()
for target in "${targets[@]}"; do
    run_target "$target" &
    pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        cat "$build/${targets[$i]}.result"
    else
        cat "$build/${targets[$i]}.result" >&2
        status=1
    fi
done
exit "$status"
