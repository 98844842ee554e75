#!/usr/bin/python3
"""The event list as a screen reader follows it over AT-SPI while the keys move through it:
after each key, the line the list names as focused (its text as shown), the line selected, and
the events a screen reader listens to (the line's focused state, the list's active descendant,
the list's selection). Usage: list_reader.py WINDOW_ID LINE... where LINE is the text of each
line of the list, the header first."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

EVENTS = ("object:state-changed:focused", "object:active-descendant-changed",
          "object:selection-changed")


def find_list(wait=20):
    end = time.time() + wait
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "kestor":
                found = pyatspi.findDescendant(
                    app, lambda n: n.getRoleName() == "list" and n.name == "Список событий")
                if found is not None:
                    return found
        time.sleep(0.2)
    raise SystemExit("FAIL: no list named Список событий on the accessibility bus")


def main():
    window = sys.argv[1]
    lines = sys.argv[2:]
    events = []

    def heard(event):
        source = event.source
        entry = (event.type, source.getRoleName(), source.name, event.detail1)
        if event.type.startswith("object:active-descendant-changed"):
            child = event.any_data
            entry = (event.type, source.getRoleName(), source.name,
                     child.name if child is not None else None)
        events.append(entry)

    pyatspi.Registry.registerEventListener(heard, *EVENTS)
    listing = find_list()
    failures = []
    count = listing.childCount
    if count != len(lines):
        failures.append("the list says %d items, it shows %d lines" % (count, len(lines)))
    # The line each key moves to; Page Down's depends on how many lines are in sight.
    steps = [("Down", 1), ("Page_Down", None), ("End", len(lines) - 1), ("Home", 0),
             ("Down", 1)]

    def pump(seconds):
        end = time.time() + seconds
        context = GLib.MainContext.default()
        while time.time() < end:
            while context.pending():
                context.iteration(False)
            time.sleep(0.02)

    pump(0.5)
    for key, target in steps:
        del events[:]
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", key], check=True)
        focused = None
        deadline = time.time() + 10
        while time.time() < deadline:
            pump(0.1)
            focused = [i for i in range(count)
                       if listing.getChildAtIndex(i).getState().contains(pyatspi.STATE_FOCUSED)]
            if focused and any(e[0].endswith("focused") and e[3] == 1 for e in events):
                break
        # A screen reader's time to say the line, as a user would wait to hear it.
        pump(1)
        if len(focused) != 1:
            failures.append("after %s, %d lines are focused" % (key, len(focused)))
            continue
        at = focused[0]
        expected = at if target is None else target
        if key == "Page_Down" and at <= 2:
            failures.append("Page Down moved to line %d only" % at)
        item = listing.getChildAtIndex(at)
        print("%-9s line %d %r; events %s" % (key, at, item.name, events))
        if at != expected:
            failures.append("after %s the focused line is %d, not %d" % (key, at, expected))
        if item.name != lines[at]:
            failures.append("after %s the focused line reads %r, not %r" % (key, item.name, lines[at]))
        if item.getRoleName() != "list item":
            failures.append("a line is a %s, not a list item" % item.getRoleName())
        if not item.getState().contains(pyatspi.STATE_SELECTED):
            failures.append("after %s the focused line is not selected" % key)
        selected = listing.queryTable().getSelectedRows()
        if list(selected) != [at]:
            failures.append("after %s the list's selection is %s, not [%d]" % (key, selected, at))
        if item.getIndexInParent() != at:
            failures.append("line %d says it is item %d" % (at, item.getIndexInParent()))
        if ("object:state-changed:focused", "list item", lines[at], 1) not in events:
            failures.append("after %s the line was not told focused" % key)
        if not any(e[0].startswith("object:active-descendant-changed") and e[1] == "list"
                   and e[3] == lines[at] for e in events):
            failures.append("after %s the list told no active descendant %r" % (key, lines[at]))
        if not any(e[0].startswith("object:selection-changed") and e[1] == "list"
                   for e in events):
            failures.append("after %s the list told no change of its selection" % key)
    if failures:
        print("\n".join("FAIL: " + f for f in failures), file=sys.stderr)
        sys.exit(1)
    print("the list read line by line: %d lines" % count)


main()
