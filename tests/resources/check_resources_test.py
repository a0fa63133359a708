#!/usr/bin/env python3
"""The manifest check must name each fault: the programs' own manifest template passes,
and each damaged copy of it is refused for its own reason.

Usage: check_resources_test.py MANIFEST_TEMPLATE
"""
import re
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import check_resources  # noqa: E402

TEMPLATE = None


def sound_manifest():
    return re.sub(r'@[A-Z_]+@', 'x', TEMPLATE)


def insert_setting(text, element):
    return text.replace('</windowsSettings>', element + '</windowsSettings>')


# (case, change to the sound manifest, text the fault must contain)
DAMAGED = [
    ('administrator', lambda t: t.replace('level="asInvoker"', 'level="requireAdministrator"'),
     "level is 'requireAdministrator'"),
    ('highest available', lambda t: t.replace('level="asInvoker"', 'level="highestAvailable"'),
     "level is 'highestAvailable'"),
    ('ui access', lambda t: t.replace('uiAccess="false"', 'uiAccess="true"'), "uiAccess is 'true'"),
    ('no execution level', lambda t: re.sub(r'<trustInfo.*</trustInfo>', '', t, flags=re.S),
     '0 requestedExecutionLevel elements'),
    ('no Vista', lambda t: t.replace('{e2011457-1546-43c5-a5fe-008deee3d3f0}', ''),
     'no supportedOS entry for Windows Vista'),
    ('no Windows 10', lambda t: t.replace('{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}', ''),
     'no supportedOS entry for Windows 10 and 11'),
    ('system DPI', lambda t: t.replace('>true/pm<', '>true<'), 'dpiAware is'),
    ('no per-monitor v2', lambda t: t.replace('PerMonitorV2, PerMonitor', 'PerMonitor'), 'dpiAwareness is'),
    ('no dpiAwareness', lambda t: re.sub(r'<dpiAwareness .*</dpiAwareness>', '', t), 'dpiAwareness is'),
    ('old common controls', lambda t: t.replace('version="6.0.0.0"', 'version="5.82.0.0"'),
     "Common-Controls version is '5.82.0.0'"),
    ('no common controls', lambda t: re.sub(r'<dependency>.*</dependency>', '', t, flags=re.S),
     'no dependency on Microsoft.Windows.Common-Controls'),
    ('UTF-8 code page', lambda t: insert_setting(
        t, '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>'),
     'manifest sets activeCodePage'),
    ('long paths', lambda t: insert_setting(
        t, '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>'),
     'manifest sets longPathAware'),
    ('not XML', lambda t: t.replace('</assembly>', ''), 'not well-formed'),
]


class ManifestCheck(unittest.TestCase):
    def test_the_template_is_sound(self):
        self.assertEqual(check_resources.manifest_faults(sound_manifest()), [])

    def test_each_damage_is_named(self):
        for case, damage, fault in DAMAGED:
            with self.subTest(case=case):
                damaged = damage(sound_manifest())
                self.assertNotEqual(damaged, sound_manifest(), 'the change did not apply')
                faults = check_resources.manifest_faults(damaged)
                self.assertTrue(any(fault in f for f in faults), faults)


if __name__ == '__main__':
    with open(sys.argv.pop(1), encoding='utf-8') as f:
        TEMPLATE = f.read()
    unittest.main()
