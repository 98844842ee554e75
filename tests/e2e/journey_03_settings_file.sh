# Started without a settings file and ended with F10, the program leaves the eight lines of the
# look it was created with beside itself, each ended by CR LF.
start_program
[ ! -e "$workdir/kestor.ini" ] || fail "a settings file exists before the first close"
window_shown "$main_window" || fail "the main window is not shown"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
printf '[1.1]\r\nColor=-16777211\r\nFontColor=-16777208\r\nFontSize=8\r\n[1.2]\r\nColor2=-16777211\r\nFontColor2=-16777208\r\nFontSize2=8\r\n' >"$workdir/expected.ini"
cmp "$workdir/expected.ini" "$workdir/kestor.ini" || {
    od -c "$workdir/kestor.ini" >&2 || true
    fail "kestor.ini does not hold the eight lines"
}
left="$(cd "$workdir" && ls -A | grep -vxE 'kestor|kestor.ini|expected.ini|out.log' || true)"
[ -z "$left" ] || fail "files left beside the program: $left"
