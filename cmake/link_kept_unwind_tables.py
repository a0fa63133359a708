#!/usr/bin/env python3
"""Links a Windows program with the unwind tables of the functions it keeps, and no others.

Used as a target's CXX_LINKER_LAUNCHER (cmake/SmallProgram.cmake): CMake runs
    link_kept_unwind_tables.py COMPILER ARGUMENT... -o OUTPUT ARGUMENT...
and this script runs that link itself, with a linker script of its own.

Why: GNU ld's default script for PE programs keeps every unwind table (KEEP(*(.eh_frame*))),
and an unwind table refers to its function, so --gc-sections can drop no function that has
one: every template instantiation the run-time library's objects hold stays, used or not.
The compiler puts the table of each such function (a COMDAT function X) in a section of its
own, .eh_frame$X. So the program is linked with those sections not kept; its map says which
functions stay; it is linked again keeping the tables of exactly those, until a link keeps
no function whose table it dropped (keeping a table can only keep more, so this ends). The
tables of the objects' other functions (.eh_frame) stay as they were.

The last round's script and map are left beside OUTPUT (OUTPUT.ld, OUTPUT.map).
"""
import re
import subprocess
import sys

KEEP_ALL = 'KEEP(*(.eh_frame*))'
ROUNDS = 10


def fail(message):
    sys.exit('link_kept_unwind_tables.py: ' + message)


def output_of(command):
    for i, argument in enumerate(command):
        if argument == '-o' and i + 1 < len(command):
            return command[i + 1]
    fail('no -o OUTPUT in the link command')


def default_script(compiler):
    """The linker's built-in script, as `ld --verbose` prints it between two lines of '='."""
    ld = subprocess.run([compiler, '-print-prog-name=ld'], check=True, capture_output=True,
                        text=True).stdout.strip()
    text = subprocess.run([ld, '--verbose'], check=True, capture_output=True, text=True).stdout
    parts = re.split(r'^=+$', text, flags=re.MULTILINE)
    if len(parts) != 3 or parts[1].count(KEEP_ALL) != 1:
        fail('the default script of %s does not hold exactly one %s' % (ld, KEEP_ALL))
    return parts[1]


def script_keeping(default, functions):
    """The default script with the own-section unwind tables of `functions` kept, and no others.

    One statement names them all, so the tables stay in the order of the link's input, as
    the default script leaves them: the run time reads them up to the zero word crtend.o,
    the last input, ends them with, and would never see a table placed after it.
    """
    kept = ''.join('\n          .eh_frame$%s' % name for name in sorted(functions))
    return default.replace(KEEP_ALL, 'KEEP(*(.eh_frame' + kept + '))\n    *(.eh_frame$*)')


def read_map(path):
    """(functions kept, functions that have an own-section unwind table) of a link map.

    A map lists the sections the link dropped (duplicates, and those --gc-sections removed)
    before "Linker script and memory map", and the kept ones after it.
    """
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    dropped, marker, kept = text.partition('\nLinker script and memory map')
    if not marker:
        fail('%s is no GNU ld map' % path)
    section = re.compile(r'^ (\.text|\.eh_frame)[^$\s]*\$(\S+)', re.MULTILINE)
    live = {name for kind, name in section.findall(kept) if kind == '.text'}
    tabled = {name for kind, name in section.findall(dropped + kept) if kind == '.eh_frame'}
    return live, tabled


def main():
    command = sys.argv[1:]
    if not command:
        fail('usage: link_kept_unwind_tables.py COMPILER ARGUMENT...')
    output = output_of(command)
    default = default_script(command[0])
    script, link_map = output + '.ld', output + '.map'
    tables = set()
    for _ in range(ROUNDS):
        with open(script, 'w', encoding='utf-8') as f:
            f.write(script_keeping(default, tables))
        linked = subprocess.run(command + ['-Wl,-T,' + script, '-Wl,-Map=' + link_map])
        if linked.returncode != 0:
            return linked.returncode
        live, tabled = read_map(link_map)
        needed = live & tabled
        if needed == tables:
            return 0
        tables = needed
    fail('the kept functions did not settle in %d links' % ROUNDS)


if __name__ == '__main__':
    sys.exit(main())
