#!/usr/bin/env python3
"""Rewrites a zip with its members in name order, keeping each member's bytes, time and
mode. cpack adds the files of its staging folder in the order the file system lists them,
which differs between machines; run after cpack (CPACK_POST_BUILD_SCRIPTS), it makes the
Windows zip the same on every machine.

Usage: sort_zip.py FILE.zip
"""
import os
import sys
import zipfile


def main(path):
    with zipfile.ZipFile(path) as source:
        members = sorted(((info, source.read(info)) for info in source.infolist()),
                         key=lambda member: member[0].filename)
    sorted_path = path + '.sorting'
    with zipfile.ZipFile(sorted_path, 'w') as target:
        for info, data in members:
            copy = zipfile.ZipInfo(info.filename, info.date_time)
            copy.external_attr = info.external_attr
            copy.create_system = 3  # Unix, whose mode bits external_attr holds
            copy.compress_type = info.compress_type
            target.writestr(copy, data, compresslevel=9)
    os.replace(sorted_path, path)


if __name__ == '__main__':
    main(sys.argv[1])
