#!/usr/bin/python3
"""Results said aloud over AT-SPI as a screen reader hears them: a notification that shows with
the text, once for each result (a failed and a good check of the server, the password kept or
not, the sync's result in the status bar), and nothing while only the countdown ticks. Usage:
results_heard.py WINDOW_ID CALENDAR_URL USER PASSWORD."""
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

heard = []


def on_showing(event):
    source = event.source
    if event.detail1 == 1 and source.getRoleName() == "notification":
        parent = source.parent
        heard.append((source.name, parent.getRoleName() if parent is not None else ""))


def pump(seconds, until=None):
    end = time.time() + seconds
    context = GLib.MainContext.default()
    while time.time() < end:
        while context.pending():
            context.iteration(False)
        if until is not None and until():
            return True
        time.sleep(0.02)
    return until is None


def find(root, role, name, wait=15):
    end = time.time() + wait
    while time.time() < end:
        found = pyatspi.findDescendant(
            root, lambda n: n is not None and n.getRoleName() == role and n.name == name)
        if found is not None:
            return found
        pump(0.2)
    raise SystemExit("FAIL: no %s %r" % (role, name))


def app():
    for candidate in pyatspi.Registry.getDesktop(0):
        if candidate is not None and candidate.name == "kestor":
            return candidate
    raise SystemExit("FAIL: no application kestor on the accessibility bus")


def keys(window, *names):
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "--delay", "60", *names],
                   check=True)


def typed(window, text):
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "type", "--delay", "30", text],
                   check=True)


def window_named(title):
    out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title],
                         check=True, capture_output=True, text=True, timeout=15)
    return out.stdout.split()[0]


def main():
    window, url, user, password = sys.argv[1:5]
    failures = []
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    pump(0.5)
    keys(window, "alt+y", "r")
    dialog = window_named("^Календарь на сервере$")
    typed(dialog, url)
    keys(dialog, "Tab")
    typed(dialog, user)
    keys(dialog, "Tab")
    # A wrong password first: the error is said.
    typed(dialog, password + "-wrong")
    check = find(app(), "push button", "Проверить")
    del heard[:]
    check.queryAction().doAction(0)
    pump(15, lambda: heard)
    pump(1.5)  # a second saying would come by now
    print("Проверить, wrong password:", heard)
    if len(heard) != 1 or not heard[0][0].startswith("Ошибка: ") or heard[0][1] != "dialog":
        failures.append("a failed check was heard as %s, not once as its error" % heard)
    keys(dialog, "ctrl+a")
    typed(dialog, password)
    del heard[:]
    check.queryAction().doAction(0)
    pump(15, lambda: heard)
    pump(1.5)
    print("Проверить:", heard)
    if len(heard) != 1 or not re.fullmatch(r"Календарь найден(: .*)?\.", heard[0][0]) \
            or heard[0][1] != "dialog":
        failures.append("Проверить was heard as %s, not once as the calendar found" % heard)
    del heard[:]
    keys(dialog, "Return")
    # Without a secret store on the bus, keeping the password fails: that is said, once.
    store = "Хранилище паролей не ответило: пароль будет спрошен при следующем запуске"
    pump(15, lambda: heard)
    pump(1.5)
    print("OK:", heard)
    if heard != [(store, "status bar")]:
        failures.append("OK was heard as %s, not once as the store's failure" % heard)
    # The countdown ticks every second and a half; none of it is said.
    del heard[:]
    pump(4)
    if heard:
        failures.append("without a result, the window said %s" % heard)
    find(app(), "menu item", "Синхронизировать").queryAction().doAction(0)
    pump(20, lambda: any(h[0].startswith("Синхронизировано") for h in heard))
    pump(1.5)
    print("Синхронизировать:", heard)
    said = [h for h in heard if h[0].startswith("Синхронизировано")]
    if len(said) != 1 or said[0][1] != "status bar":
        failures.append("the sync's result was heard as %s, not once from the status bar" % heard)
    if failures:
        print("\n".join("FAIL: " + f for f in failures), file=sys.stderr)
        sys.exit(1)
    print("each result heard once")


main()
