#!/usr/bin/python3
"""Prints the AT-SPI tree of a running application as screen readers read it, one node a
line: indent, role, name and, where the node has one, its value with minimum and maximum.
Then presses the push button named by the second argument (when given) and prints the tree
again after a line "----".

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


def dump(node, depth=0):
    line = "  " * depth + "%s|%s|" % (node.getRoleName(), node.name)
    try:
        value = node.queryValue()
        line += "value=%g min=%g max=%g" % (value.currentValue, value.minimumValue, value.maximumValue)
    except NotImplementedError:
        pass
    print(line)
    for child in node:
        if child is not None:
            dump(child, depth + 1)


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
    application = find_application(sys.argv[1])
    if application is None:
        print("no application named %s" % sys.argv[1])
        return 2
    time.sleep(1)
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
