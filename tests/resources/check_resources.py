#!/usr/bin/env python3
"""Reads the application manifest, the version resource and the icon back out of a built
Windows program and checks each element Windows relies on, with the header fields a
reproducible build fixes (no time stamp, the correct CheckSum). Prints every fault found and
exits 1 when there is one.

Usage: check_resources.py EXE --description TEXT --version X.Y.Z --original-filename NAME
                          --icon FILE.ico
"""
import argparse
import struct
import sys
import xml.etree.ElementTree as ET

import pefile

RT_ICON = 3
RT_GROUP_ICON = 14
RT_MANIFEST = 24
# The resource ID Windows reads an .exe's manifest from.
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1

ASM_V1 = 'urn:schemas-microsoft-com:asm.v1'
ASM_V3 = 'urn:schemas-microsoft-com:asm.v3'
COMPATIBILITY = 'urn:schemas-microsoft-com:compatibility.v1'
SETTINGS_2005 = 'http://schemas.microsoft.com/SMI/2005/WindowsSettings'
SETTINGS_2016 = 'http://schemas.microsoft.com/SMI/2016/WindowsSettings'

SUPPORTED_OS = {
    'Windows Vista': '{e2011457-1546-43c5-a5fe-008deee3d3f0}',
    'Windows 7': '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}',
    'Windows 8': '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}',
    'Windows 8.1': '{1f676c76-80e1-4239-95bb-83d0f6d0da78}',
    'Windows 10 and 11': '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}',
}


def local_name(tag):
    return tag.rsplit('}', 1)[-1]


def manifest_faults(text):
    """Every way the manifest text falls short, as short sentences; empty when sound."""
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        return ['manifest is not well-formed XML: %s' % e]
    faults = []
    if root.tag != '{%s}assembly' % ASM_V1:
        faults.append('root element is %s, not asm.v1 assembly' % root.tag)

    levels = root.findall('.//{%s}trustInfo/{%s}security/{%s}requestedPrivileges/'
                          '{%s}requestedExecutionLevel' % ((ASM_V3,) * 4))
    if len(levels) != 1:
        faults.append('%d requestedExecutionLevel elements, want 1' % len(levels))
    else:
        if levels[0].get('level') != 'asInvoker':
            faults.append('requestedExecutionLevel level is %r, want asInvoker' % levels[0].get('level'))
        if levels[0].get('uiAccess') != 'false':
            faults.append('requestedExecutionLevel uiAccess is %r, want false' % levels[0].get('uiAccess'))

    ids = [e.get('Id', '').lower() for e in
           root.findall('.//{%s}compatibility/{%s}application/{%s}supportedOS' % ((COMPATIBILITY,) * 3))]
    for system, guid in SUPPORTED_OS.items():
        if guid not in ids:
            faults.append('no supportedOS entry for %s' % system)
    unknown = set(ids) - set(SUPPORTED_OS.values())
    if unknown:
        faults.append('unknown supportedOS entries: %s' % sorted(unknown))

    settings = root.findall('.//{%s}application/{%s}windowsSettings' % (ASM_V3, ASM_V3))
    aware = [e.text.strip().lower() for s in settings for e in s.findall('{%s}dpiAware' % SETTINGS_2005)]
    if aware != ['true/pm']:
        faults.append('dpiAware is %s, want one "true/pm"' % aware)
    awareness = [e.text for s in settings for e in s.findall('{%s}dpiAwareness' % SETTINGS_2016)]
    values = [v.strip().lower() for v in awareness[0].split(',')] if len(awareness) == 1 else []
    if values[:1] != ['permonitorv2'] or 'permonitor' not in values:
        faults.append('dpiAwareness is %s, want "PerMonitorV2, PerMonitor"' % awareness)

    controls = [e for e in root.findall('.//{%s}dependency/{%s}dependentAssembly/{%s}assemblyIdentity'
                                        % ((ASM_V1,) * 3))
                if e.get('name') == 'Microsoft.Windows.Common-Controls']
    if len(controls) != 1:
        faults.append('no dependency on Microsoft.Windows.Common-Controls')
    else:
        wanted = {'type': 'win32', 'version': '6.0.0.0', 'publicKeyToken': '6595b64144ccf1df'}
        for attribute, value in wanted.items():
            if controls[0].get(attribute, '').lower() != value.lower():
                faults.append('Common-Controls %s is %r, want %s' % (attribute, controls[0].get(attribute), value))
        if controls[0].get('processorArchitecture') not in ('*', 'x86'):
            faults.append('Common-Controls processorArchitecture is %r' % controls[0].get('processorArchitecture'))

    # Both would change how the ANSI calls read names and paths, in whatever namespace.
    for forbidden in ('activeCodePage', 'longPathAware'):
        if any(local_name(e.tag) == forbidden for e in root.iter()):
            faults.append('manifest sets %s' % forbidden)
    return faults


def version_faults(pe, description, version, original_filename):
    """The version resource against what the program must say about itself."""
    faults = []
    strings = {}
    for info in getattr(pe, 'FileInfo', None) or []:
        for entry in info:
            for table in getattr(entry, 'StringTable', []):
                strings.update({k.decode('utf-8'): v.decode('utf-8') for k, v in table.entries.items()})
    wanted = {
        'FileDescription': description,
        'ProductVersion': version,
        'FileVersion': version,
        'OriginalFilename': original_filename,
    }
    for key, value in wanted.items():
        if strings.get(key) != value:
            faults.append('version string %s is %r, want %r' % (key, strings.get(key), value))
    # Authors ship the installer inside theirs: the licence that lets them must be named.
    legal = strings.get('LegalCopyright', '')
    if not legal.startswith('Copyright (c) ') or 'zlib licence' not in legal:
        faults.append('version string LegalCopyright is %r, want the copyright and the zlib licence' % legal)
    fixed = getattr(pe, 'VS_FIXEDFILEINFO', None)
    parts = [int(p) for p in version.split('.')] + [0]
    ms, ls = (parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]
    if not fixed:
        faults.append('no VS_FIXEDFILEINFO')
    else:
        if (fixed[0].ProductVersionMS, fixed[0].ProductVersionLS) != (ms, ls):
            faults.append('fixed product version is %08x.%08x, want %08x.%08x'
                          % (fixed[0].ProductVersionMS, fixed[0].ProductVersionLS, ms, ls))
        if (fixed[0].FileVersionMS, fixed[0].FileVersionLS) != (ms, ls):
            faults.append('fixed file version is %08x.%08x, want %08x.%08x'
                          % (fixed[0].FileVersionMS, fixed[0].FileVersionLS, ms, ls))
    return faults


def header_faults(pe):
    """A reproducible build: no link time in the header; and the CheckSum a stub's hash relies on."""
    faults = []
    if pe.FILE_HEADER.TimeDateStamp != 0:
        faults.append('TimeDateStamp is %d, want 0 (no link time)' % pe.FILE_HEADER.TimeDateStamp)
    if pe.OPTIONAL_HEADER.CheckSum == 0 or not pe.verify_checksum():
        faults.append('CheckSum is %#x, want %#x' % (pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()))
    return faults


def resources(pe):
    """{(type, id): data} of every resource, first language of each."""
    out = {}
    if not hasattr(pe, 'DIRECTORY_ENTRY_RESOURCE'):
        return out
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            language = name.directory.entries[0]
            out[(kind.id, name.id)] = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
    return out


def icon_faults(found, ico_path):
    """The icon group and its images against the .ico file they were made from."""
    with open(ico_path, 'rb') as f:
        ico = f.read()
    _, _, count = struct.unpack_from('<HHH', ico, 0)
    images = []
    for i in range(count):
        width, height, colours, _, planes, bits, size, offset = struct.unpack_from('<BBBBHHII', ico, 6 + 16 * i)
        images.append(((width, height, colours, planes, bits, size), ico[offset:offset + size]))
    groups = [data for (kind, _), data in found.items() if kind == RT_GROUP_ICON]
    if len(groups) != 1:
        return ['%d icon groups, want 1' % len(groups)]
    group = groups[0]
    _, _, entries = struct.unpack_from('<HHH', group, 0)
    if entries != count:
        return ['icon group has %d images, the .ico %d' % (entries, count)]
    faults = []
    for i in range(entries):
        width, height, colours, _, planes, bits, size, ident = struct.unpack_from('<BBBBHHIH', group, 6 + 14 * i)
        header, data = images[i]
        if (width, height, colours, planes, bits, size) != header:
            faults.append('icon image %d is described as %s, the .ico says %s'
                          % (i, (width, height, colours, planes, bits, size), header))
        if found.get((RT_ICON, ident)) != data:
            faults.append('icon image %d (resource %d) differs from the .ico' % (i, ident))
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('exe')
    parser.add_argument('--description', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--original-filename', required=True)
    parser.add_argument('--icon', required=True)
    args = parser.parse_args()

    pe = pefile.PE(args.exe)
    found = resources(pe)
    manifests = [key for key in found if key[0] == RT_MANIFEST]
    faults = []
    if manifests != [(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID)]:
        faults.append('manifest resources %s, want exactly one with ID 1' % manifests)
    if (RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID) in found:
        faults += manifest_faults(found[(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID)])
    faults += version_faults(pe, args.description, args.version, args.original_filename)
    faults += icon_faults(found, args.icon)
    faults += header_faults(pe)
    for fault in faults:
        print('%s: %s' % (args.exe, fault))
    if faults:
        return 1
    print('%s: manifest, version resource and icon as required' % args.exe)
    return 0


if __name__ == '__main__':
    sys.exit(main())
