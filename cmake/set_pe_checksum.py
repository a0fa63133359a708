#!/usr/bin/env python3
"""Writes the correct CheckSum into the optional header of a PE file, in place: the 16-bit
little-endian words of the whole file (the field itself counted as zero, a last odd byte
padded with zero) added with the carry folded back in, plus the file's length. The linker
leaves the field 0. Run after every link of a Windows program (ProgramResources.cmake).

Usage: set_pe_checksum.py FILE.exe
"""
import struct
import sys


def checksum(data, field_at):
    size = len(data)
    data = data[:field_at] + b'\0\0\0\0' + data[field_at + 4:]
    if len(data) % 2:
        data += b'\0'
    total = 0
    for (word,) in struct.iter_unpack('<H', data):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + size) & 0xFFFFFFFF


def main(path):
    with open(path, 'rb') as f:
        data = f.read()
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[:2] != b'MZ' or data[pe:pe + 4] != b'PE\0\0':
        sys.exit('%s: not a PE file' % path)
    field_at = pe + 4 + 20 + 64  # the optional header's CheckSum
    with open(path, 'r+b') as f:
        f.seek(field_at)
        f.write(struct.pack('<I', checksum(data, field_at)))


if __name__ == '__main__':
    main(sys.argv[1])
