#!/usr/bin/python3
# Prints what a screen reader sees of a running program through AT-SPI: one line per accessible
# object, "role<TAB>name<TAB>text" (the text of those that hold one, else nothing), walking the
# tree of the application named on the command line.
#   tests/atspi-names.py APPLICATION [SECONDS]
import sys
import time

import pyatspi


def walk(node, depth=0):
    if depth > 20:
        return
    try:
        try:
            text = node.queryText().getText(0, -1)
        except NotImplementedError:
            text = ""
        print(f"{node.getRoleName()}\t{node.name}\t{text}", flush=True)
        for child in node:
            if child is not None:
                walk(child, depth + 1)
    except Exception as e:  # an object that went away while walking
        print(f"error\t{e}", file=sys.stderr)


def main():
    name = sys.argv[1]
    deadline = time.monotonic() + float(sys.argv[2] if len(sys.argv) > 2 else 10)
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                walk(app)
                return 0
        time.sleep(0.2)
    print(f"no application {name} on the accessibility bus", file=sys.stderr)
    return 1


sys.exit(main())
