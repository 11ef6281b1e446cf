#!/usr/bin/python3
"""Prints the AT-SPI tree of a running application as screen readers read it, one node a
line: indent, role, name and, where the node has one, its value with minimum and maximum. A
node that names another parent than the one it was found under, or another index, says so
("[parent: role|name| index N]"). Under a table come its columns (their headers' names), the
columns' descriptions, its selected rows and each row's cells, as the table interface gives
them. Then presses the push button named by the second argument (when given) and prints the
tree again after a line "----".

Usage: tree.py APPLICATION [BUTTON]"""
import sys
import time

import pyatspi


def find_application(name, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == name:
                return application
        time.sleep(0.3)
    return None


def label(node):
    return "%s|%s|" % (node.getRoleName(), node.name) if node is not None else "none"


def dump_table(table, indent):
    headers = [table.getColumnHeader(c) for c in range(table.nColumns)]
    print(indent + "columns|" + "".join((h.name if h is not None else "-") + "|" for h in headers))
    print(indent + "descriptions|" + "".join(table.getColumnDescription(c) + "|" for c in range(table.nColumns)))
    print(indent + "selected rows|%s|" % ",".join(str(r) for r in table.getSelectedRows()))
    for r in range(table.nRows):
        cells = [table.getAccessibleAt(r, c) for c in range(table.nColumns)]
        print(indent + "row %d|" % r + "".join(label(cell) for cell in cells))


def dump(node, depth=0, parent=None, index=-1):
    line = "  " * depth + label(node)
    try:
        value = node.queryValue()
        line += "value=%g min=%g max=%g" % (value.currentValue, value.minimumValue, value.maximumValue)
    except NotImplementedError:
        pass
    if parent is not None and (label(node.parent) != label(parent) or node.getIndexInParent() != index):
        line += " [parent: %s index %d]" % (label(node.parent), node.getIndexInParent())
    print(line)
    if node.getRoleName() == "table":
        dump_table(node.queryTable(), "  " * (depth + 1))
    for index, child in enumerate(node):
        if child is not None:
            dump(child, depth + 1, node, index)


def application_named(name):
    """The running application of that name, a second after it appears; ends the script with
    status 2 when there is none."""
    application = find_application(name)
    if application is None:
        print("no application named %s" % name)
        sys.exit(2)
    time.sleep(1)
    return application


def find(node, role, name):
    if node.getRoleName() == role and node.name == name:
        return node
    for child in node:
        if child is not None:
            found = find(child, role, name)
            if found is not None:
                return found
    return None


def main():
    application = application_named(sys.argv[1])
    dump(application)
    if len(sys.argv) > 2:
        button = find(application, "push button", sys.argv[2])
        if button is None:
            print("no button named %s" % sys.argv[2])
            return 3
        button.queryAction().doAction(0)
        time.sleep(2)
        print("----")
        dump(application)
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
