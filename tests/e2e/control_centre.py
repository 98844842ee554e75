#!/usr/bin/python3
"""Where a control of the window is on the screen, as a screen reader finds it over AT-SPI:
usage control_centre.py ROLE NAME; prints "X Y", the centre of the first shown control of that
role and name (for a click on it, where no key leads the way the user's mouse does)."""
import sys
import time

import pyatspi


def find(node, role, name):
    if (node.getRoleName() == role and node.name == name and
            node.getState().contains(pyatspi.STATE_SHOWING)):
        return node
    for child in node:
        if child is not None:
            found = find(child, role, name)
            if found is not None:
                return found
    return None


def main():
    role, name = sys.argv[1], sys.argv[2]
    deadline = time.time() + 15
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "kestor":
                control = find(app, role, name)
                if control is not None:
                    box = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    print(box.x + box.width // 2, box.y + box.height // 2)
                    return
        time.sleep(0.3)
    raise SystemExit("FAIL: no shown %s %r" % (role, name))


main()
