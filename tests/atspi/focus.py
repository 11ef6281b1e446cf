#!/usr/bin/python3
"""Follows the keyboard focus as screen readers hear of it: focuses the table named by the
second argument, presses Down and then Tab (xdotool, on X), and prints each focus event, one a
line: role, name and the parent's role and name.

Usage: focus.py APPLICATION TABLE"""
import subprocess
import sys

import pyatspi
from gi.repository import GLib

from tree import application_named, find, label


def main():
    application = application_named(sys.argv[1])
    table = find(application, "table", sys.argv[2])
    if table is None:
        print("no table named %s" % sys.argv[2])
        return 3

    def focused(event):
        print("focus|%s%s" % (label(event.source), label(event.source.parent)))
        sys.stdout.flush()

    pyatspi.Registry.registerEventListener(focused, "focus:")
    steps = [
        lambda: table.queryComponent().grabFocus(),
        lambda: subprocess.call(["xdotool", "key", "Down"]),
        lambda: subprocess.call(["xdotool", "key", "Tab"]),
    ]

    def step():
        if not steps:
            pyatspi.Registry.stop()
            return False
        steps.pop(0)()
        return True

    GLib.timeout_add(1000, step)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
