#!/usr/bin/env python3
"""What the installer stub is made of: its sections, and the bytes each library and object
brings in, from the link map the stub's link leaves beside it (cmake/SmallProgram.cmake).

    python3 bench/stub_size.py [build/windows/installer/Addons_install.exe [MAP]]

Prints Markdown tables for bench/results.md ("The stub's size"). Sizes are those of the
sections' contents (a section takes whole 512-byte blocks in the file); an input section's
bytes count for the library or object file it came from.
"""
import collections
import os
import re
import struct
import sys

NAMES = {
    'libstdc++.a': 'libstdc++',
    'libz.a': 'zlib',
    'libpthread.a': 'winpthread',
    'libgcc_eh.a': 'libgcc_eh (the unwinder)',
    'libgcc.a': 'libgcc',
}
COUNTED = ('.text', '.rdata', '.eh_frame')


def kib(size):
    return '%.1f' % (size / 1024)


def pe_sections(path):
    """[(name, size of contents)] from the PE section table."""
    with open(path, 'rb') as f:
        data = f.read()
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    count, optional_size = struct.unpack_from('<H12xH', data, pe + 6)
    table = pe + 24 + optional_size
    sections = []
    for i in range(count):
        name, virtual_size = struct.unpack_from('<8sI', data, table + 40 * i)
        sections.append((name.rstrip(b'\0').decode(), virtual_size))
    return sections


def origin(input_file):
    """(library, object) an input section came from; the program's own code as one library."""
    base = os.path.basename(input_file)
    match = re.match(r'(.*\.a)\((.*)\)$', base)
    if not match:
        return ('mingw-w64 start-up (crt*.o)' if base.startswith('crt') else base, base)
    library, member = match.groups()
    if library.startswith('libaddon_') or library == 'objects.a':
        library = 'our code'
    elif library in ('libmingw32.a', 'libmingwex.a', 'libmsvcrt.a') or library.startswith('lib') and library.endswith('32.a'):
        library = 'mingw-w64 CRT and import stubs'
    return (NAMES.get(library, library), member.replace('.cpp.obj', '.cpp'))


def map_contributions(path):
    """{output section: Counter((library, object) -> bytes)} of a GNU ld map's kept sections."""
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    kept = text.partition('\nLinker script and memory map')[2]
    found = collections.defaultdict(collections.Counter)
    output = None
    pending = False
    for line in kept.split('\n'):
        heading = re.match(r'^(\.[\w$.]+)(\s|$)', line)
        if heading:
            output = heading.group(1)
            continue
        if pending:
            rest = re.match(r'^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$', line)
            if rest:
                found[output][origin(rest.group(2))] += int(rest.group(1), 16)
            pending = False
            continue
        whole = re.match(r'^ \S+\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$', line)
        if whole:
            found[output][origin(whole.group(2))] += int(whole.group(1), 16)
        elif re.match(r'^ \S+$', line):
            pending = True  # a long section name: address, size and file on the next line
    return found


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else 'build/windows/installer/Addons_install.exe'
    link_map = sys.argv[2] if len(sys.argv) > 2 else exe + '.map'
    sections = pe_sections(exe)
    print('%s: %d bytes (%s KiB)' % (exe, os.path.getsize(exe), kib(os.path.getsize(exe))))
    print()
    print('| ' + ' | '.join(name for name, _ in sections) + ' |')
    print('|' + '---:|' * len(sections))
    print('| ' + ' | '.join(kib(size) for _, size in sections) + ' |')
    print()
    found = map_contributions(link_map)
    libraries = collections.defaultdict(collections.Counter)
    objects = collections.Counter()
    for section in COUNTED:
        for (library, member), size in found[section].items():
            libraries[library][section] += size
            objects[(library, member)] += size
    print('| linked from | ' + ' | '.join(COUNTED) + ' | KiB |')
    print('|---|' + '---:|' * (len(COUNTED) + 1))
    for library, sizes in sorted(libraries.items(), key=lambda item: -sum(item[1].values())):
        if sum(sizes.values()) >= 512:
            print('| %s | %s | %s |' % (library, ' | '.join(kib(sizes[s]) for s in COUNTED),
                                       kib(sum(sizes.values()))))
    print()
    print('Largest objects (%s): ' % ', '.join(COUNTED) +
          '; '.join('%s %s' % (member, kib(size)) for (_, member), size in objects.most_common(16)) + '.')


if __name__ == '__main__':
    main()
