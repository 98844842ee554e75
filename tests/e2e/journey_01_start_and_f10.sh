# The program starts as a real window and F10 ends it.
start_program
window_shown "$main_window" || fail "the main window is not shown"
shot "01-started"
press "$main_window" F10
wait_exit || fail "the program did not end after F10"
