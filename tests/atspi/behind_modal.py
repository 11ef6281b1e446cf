#!/usr/bin/python3
"""Acts on the main window behind its open editor, as a screen reader could: presses the push
button named by the second argument to open the editor, then tries the buttons named by the
third argument (comma-separated) and the selection of the table named by the fourth. Prints
what each attempt could do, a line each, and then the dialogs the application shows.

Usage: behind_modal.py APPLICATION OPENER BUTTONS TABLE"""
import sys
import time

import pyatspi

from tree import application_named, find


def action_count(node):
    try:
        return node.queryAction().nActions
    except NotImplementedError:
        return 0


def main():
    application = application_named(sys.argv[1])
    frame = application[0]
    opener = find(frame, "push button", sys.argv[2])
    table = find(frame, "table", sys.argv[4])
    if opener is None or table is None:
        print("no button %s or table %s" % (sys.argv[2], sys.argv[4]))
        return 3
    print("before|%s|" % ("acts" if action_count(opener) > 0 else "no actions"))
    opener.queryAction().doAction(0)
    time.sleep(2)
    for name in sys.argv[3].split(","):
        button = find(frame, "push button", name)
        count = action_count(button)
        done = button.queryAction().doAction(0) if count > 0 else False
        print("behind|%s|actions %d|done %s|" % (name, count, bool(done)))
    time.sleep(2)
    print("select row 1|%s|" % bool(table.queryTable().addRowSelection(1)))
    print("selected rows|%s|" % ",".join(str(r) for r in table.queryTable().getSelectedRows()))
    dialogs = [child for child in application if child is not None and child.getRoleName() == "dialog"]
    print("dialogs|%d|" % len(dialogs))
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
