#!/usr/bin/python3
"""What the window shows, read over AT-SPI as a screen reader reads it.
Usage: window_state.py checked NAME   exits 0 when the menu item NAME is checked, 1 when not;
       window_state.py lines          prints the number of lines of the list view;
       window_state.py text WHAT      prints the text of the label described as WHAT;
       window_state.py enter NAME TEXT  puts TEXT into the line named NAME, as a dictation or
                                      an input method hands over a whole phrase."""
import sys
import time

import pyatspi


def app():
    for _ in range(100):
        for a in pyatspi.Registry.getDesktop(0):
            if a is not None and a.name == "kestor":
                return a
        time.sleep(0.1)
    raise SystemExit("no application on the accessibility bus")


def find(node, test):
    if test(node):
        return node
    for child in node:
        if child is not None:
            found = find(child, test)
            if found is not None:
                return found
    return None


what = sys.argv[1]
if what == "checked":
    item = find(app(), lambda n: n.getRoleName().endswith("menu item") and n.name == sys.argv[2])
    if item is None:
        raise SystemExit("no menu item %r" % sys.argv[2])
    sys.exit(0 if item.getState().contains(pyatspi.STATE_CHECKED) else 1)
if what == "lines":
    view = find(app(), lambda n: n.getRoleName() == "list" and n.name == "Список событий")
    print(view.childCount if view is not None else -1)
if what == "text":
    label = find(app(), lambda n: n.getRoleName() == "label" and n.description == sys.argv[2])
    if label is None:
        raise SystemExit("no label %r" % sys.argv[2])
    print(label.name)
if what == "enter":
    line = find(app(), lambda n: n.getRoleName() == "text" and n.name == sys.argv[2])
    if line is None:
        raise SystemExit("no line %r" % sys.argv[2])
    sys.exit(0 if line.queryEditableText().setTextContents(sys.argv[3]) else 1)
