#!/usr/bin/env python3
"""Reads a small program's link map: the function named DROPPED (a part of its mangled name)
was in the link's input and left it with its unwind table; the function named KEPT stayed
with its table. Exits 1, naming what is wrong, otherwise.

Usage: check_dropped.py MAP DROPPED KEPT
"""
import re
import sys


def sections(text, name):
    """Kinds ('.text', '.eh_frame') of the own sections of the function whose name has `name`."""
    return {kind for kind, function in re.findall(r'^ (\.text|\.eh_frame)\$(\S+)', text, re.MULTILINE)
            if name in function}


def main():
    path, dropped, kept = sys.argv[1:4]
    with open(path, encoding='utf-8', errors='replace') as f:
        removed, marker, linked = f.read().partition('\nLinker script and memory map')
    faults = []
    if not marker:
        faults.append('%s is no GNU ld map' % path)
    if sections(removed, dropped) != {'.text', '.eh_frame'}:
        faults.append('%s and its unwind table are not among the sections the link dropped' % dropped)
    if sections(linked, dropped):
        faults.append('the program keeps %s' % ' and '.join(sorted(sections(linked, dropped))) + ' of ' + dropped)
    if sections(linked, kept) != {'.text', '.eh_frame'}:
        faults.append('the program does not keep both the code and the unwind table of %s' % kept)
    for fault in faults:
        print('%s: %s' % (path, fault))
    if faults:
        return 1
    print('%s: %s dropped with its unwind table, %s kept with its own' % (path, dropped, kept))
    return 0


if __name__ == '__main__':
    sys.exit(main())
