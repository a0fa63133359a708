#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into corpus/<target>/ (next to this file).

The seeds are made here, with Python's own zlib and struct, not with the package code the
targets test. Run it again after changing it; the files are small and kept in the repository.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def text_field(text, area, leftover=b""):
    """A length-prefixed text field: length byte, text, then don't-care bytes up to the area."""
    rest = (leftover * area)[: area - len(text)] if leftover else bytes(area - len(text))
    return bytes([len(text)]) + text + rest


def trailer(name, version, kind, data_offset, folder, magic=b"Plus", leftover=b""):
    record = (text_field(magic, 8, leftover) + text_field(name, 255, leftover) +
              text_field(version, 255, leftover) + text_field(kind, 255, leftover) +
              struct.pack("<i", data_offset) + text_field(folder, 255, leftover))
    assert len(record) == 1037
    return record


def package(stub, files, folder=b"addon", level=9, line_end=b"\r\n", size_text=None):
    """A whole package file: stub, ListLength, list text, entries, trailer."""
    streams = [zlib.compress(content, level) for _, content in files]
    list_text = b"".join(
        name + b"|" + (size_text(len(s)) if size_text else str(len(s)).encode()) + line_end
        for (name, _), s in zip(files, streams))
    return (stub + struct.pack("<i", len(list_text)) + list_text + b"".join(streams) +
            trailer(b"clip saver", b"1.2", b"add", len(stub), folder))


def fdp_text(text):
    """A text as FuzzedDataProvider::ConsumeRandomLengthString reads it: '\\' doubled, then
    a '\\' and another byte to end it."""
    return text.replace(b"\\", b"\\\\") + b"\\x"


def pack_input(name, version, kind, folder, stub, files, level, data_offset=0, threads=1,
               blocks=0, min_blocked=0):
    """An input of fuzz_build_package: texts from the front, numbers from the back
    (the block layout: min_blocked, then blocks of 16 * `blocks` bytes, or 0 for the
    packer's; the thread count, the count of files, then DataOffset's 4 bytes, then the
    level; last byte first)."""
    front = b"".join(fdp_text(t) for t in (name, version, kind, folder, stub))
    for entry_name, content in files:
        front += fdp_text(entry_name) + fdp_text(content)
    # ConsumeIntegralInRange(-1, 10) takes the last byte b as -1 + b % 12.
    layout = struct.pack("<HB", min_blocked, blocks) if blocks else bytes([0])
    back = layout + bytes([threads - 1, len(files)]) + struct.pack(">I", data_offset & 0xFFFFFFFF) + bytes([level + 1])
    return front + back


def pe_image(pe32_plus=False, size=0x200):
    """PE headers as a linker writes them (MZ, e_lfanew 0x80, "PE\\0\\0", optional header
    size and magic, 16 data directories), padded with zeros to `size`."""
    image = bytearray(size)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, 0x80)
    image[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<H", image, 0x80 + 20, 240 if pe32_plus else 224)
    struct.pack_into("<H", image, 0x98, 0x20B if pe32_plus else 0x10B)
    struct.pack_into("<I", image, 0x98 + (108 if pe32_plus else 92), 16)
    return bytes(image)


def signed(file, pe32_plus=False, table_size=0x40, extra=b""):
    """`file` as a signing tool leaves it: zeros to a multiple of 8, then a certificate table
    named by data directory 4; `extra` bytes after the table put it short of the end."""
    padded = bytearray(file + bytes(-len(file) % 8))
    offset = len(padded)
    struct.pack_into("<II", padded, 0x98 + (112 if pe32_plus else 96) + 32, offset, table_size)
    table = struct.pack("<IHH", table_size, 0x200, 2) + bytes(table_size - 8)
    return bytes(padded) + table + extra


def resource_tree(rva, type_id, data):
    """A resource directory at `rva` holding one resource (type `type_id`, name 1, language
    0x409): root, type and name directories of one entry each, the data entry, the data."""
    directory = lambda: struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1)
    tree = (directory() + struct.pack("<II", type_id, 0x80000018) +
            directory() + struct.pack("<II", 1, 0x80000030) +
            directory() + struct.pack("<II", 0x409, 0x48) +
            struct.pack("<IIII", rva + 0x58, len(data), 0, 0))
    return tree + data


def version_block(key, value=b"", value_length=0, text=True, children=b""):
    """A VS_VERSIONINFO block: header, UTF-16 key, padding, value, padding, children."""
    body = key.encode("utf-16-le") + b"\0\0"
    body += bytes(-(6 + len(body)) % 4) + value
    body += bytes(-(6 + len(body)) % 4) + children
    return struct.pack("<HHH", 6 + len(body), value_length, 1 if text else 0) + body


def stub_image(resource_type=24, resource=b"<assembly/>"):
    """A PE32 stub as the linker lays one out: headers to 0x400, one resource section at RVA
    0x1000 (file offset 0x400), file and section alignment 0x200 and 0x1000."""
    image = bytearray(pe_image(size=0x400))
    struct.pack_into("<H", image, 0x86, 1)  # one section
    struct.pack_into("<II", image, 0x98 + 32, 0x1000, 0x200)
    struct.pack_into("<II", image, 0x98 + 56, 0x2000, 0x400)  # SizeOfImage, SizeOfHeaders
    tree = resource_tree(0x1000, resource_type, resource)
    struct.pack_into("<II", image, 0x98 + 96 + 16, 0x1000, len(tree))
    struct.pack_into("<8sIIII", image, 0x98 + 224, b".rsrc", len(tree), 0x1000, 0x200, 0x400)
    return bytes(image) + tree + bytes(0x200 - len(tree))


def identity_image():
    """stub_image() as it comes out with an identity written in: a second section .rsrc2 at
    RVA 0x2000 (file offset 0x600) whose record keeps the header fields it changed, then a
    directory with a version resource naming the product."""
    stub = stub_image()
    strings = version_block("040904B0", children=version_block(
        "ProductName", "clip saver\0".encode("utf-16-le"), 11))
    version = version_block("VS_VERSION_INFO", struct.pack("<I", 0xFEEF04BD) + bytes(48), 52, False,
                            version_block("StringFileInfo", children=strings))
    tree = resource_tree(0x2020, 16, version)
    record = b"AddonId1" + struct.pack("<IIIIII", 0x1000, 0x58 + 11, 0x2000, 0, len(stub), 0)
    section = record + tree
    image = bytearray(stub)
    struct.pack_into("<H", image, 0x86, 2)
    struct.pack_into("<II", image, 0x98 + 96 + 16, 0x2020, len(tree))
    struct.pack_into("<I", image, 0x98 + 56, 0x3000)
    struct.pack_into("<8sIIII", image, 0x98 + 224 + 40, b".rsrc2", len(section), 0x2000, 0x200, 0x600)
    return bytes(image) + section + bytes(-len(section) % 0x200)


SEEDS = {
    "trailer": {
        "plus": trailer(b"clip saver", b"1.2", b"add", 397824, b"free", leftover=b"\xa5\x5a"),
        "magic-length-5": trailer(b"n", b"v", b"k", 0, b"", magic=b"Plusx"),
        "negative-offset": trailer(b"", b"", b"element", -1, b"a\\b"),
    },
    "list_text": {
        "crlf": b"a.txt|12\r\nsub\\b.dat|$1F\r\n",
        "mixed-line-ends": b"a|1\rb|2\nc|3\n\rd|+4",
        "nul": b"a|1\r\n\x00junk|2\r\n",
        "bars": b"x|1|2\r\n|\r\nnobar\r\n\r\n",
    },
    "size_text": {
        "decimal": b"11730",
        "hex-dollar": b" +$2D92",
        "hex-0x-negative": b"-0x80000000",
        "too-large": b"2147483648",
        "leading-zeros": b"x00000000FFFFFFFF",
        "trailing-blank": b"12 ",
    },
    "names": {
        "folder": b"free",
        "sub-folder": b"\x04sub\\file.txt",
        "dot-dot": b"\x02a/../b",
        "drive": b"C:x",
        "device": b"\x00con.txt",
        "bar": b"a|b",
        # COM and LPT with a superscript digit (code page 1252's bytes) are devices too.
        "superscript-port": b"\x04sub\\LPT\xb9.txt",
    },
    "entry_inflater": {
        # Three bytes that pick the piece sizes and the chunks per block, then the entry's bytes.
        "complete": b"\x10\x03\x00" + zlib.compress(b"hello, world\n" * 40, 9),
        "several-chunks": b"\xff\x07\x01" + zlib.compress(bytes(i % 251 for i in range(40000)), 9),
        "bytes-after-end": b"\x00\x01\x02" + zlib.compress(b"abc", 1) + b"\x00",
        "cut-short": b"\x03\x02\x03" + zlib.compress(b"abcdefgh" * 8, 0)[:-5],
    },
    "verify_package": {
        # A stub of 0 bytes puts DataOffset at 0, so the target's second reading (the input
        # followed by a trailer with DataOffset 0) finds the same list and entries.
        "two-entries": package(b"", [(b"a.txt", b"hello, world\n" * 3), (b"sub\\b.dat", bytes(range(64)))]),
        "stored-lf-hex": package(b"", [(b"readme", b"plain"), (b"x", b"")], level=0, line_end=b"\n",
                                 size_text=lambda n: b"$%X" % n),
        "with-stub": package(b"MZ" + bytes(14), [(b"one", b"1")], folder=b""),
    },
    "review_names": {
        # A byte choosing the code page (0: none, 1: 1252, 2: 1251, 3: 932), then the Folder
        # and the names, each ended by a line feed.
        "sound": b"\x00free\na.txt\nsub\\b.bin\n",
        "code-page-and-dots": b"\x01free.\ncaf\xe9\nCAF\xc9\nsub.\\x\n",
        "clashes": b"\x00free\na\na\\b\nsub \\x\nsub..\\y\n...\\z\n",
        # Double-byte characters whose second byte is that of '\\'.
        "double-byte": b"\x03\x8b\x5c\n\x95\x5c\\a\n",
        # A Folder the installer refuses as stored, though Windows would take it for none.
        "folder-separator-dot": b"\x00\\.\na\n",
    },
    "pe_signature": {
        "signed-package": signed(package(pe_image(), [(b"a.txt", b"hello")], folder=b"free")),
        "signed-pe32-plus": signed(pe_image(pe32_plus=True, size=0x203), pe32_plus=True),
        "table-short-of-end": signed(pe_image(), extra=b"\x01"),
        "unsigned-package": package(pe_image(), [(b"a.txt", b"hello")], folder=b"free"),
    },
    "installer_identity": {
        "stub": stub_image(),
        "stub-with-version": stub_image(16, version_block("VS_VERSION_INFO", bytes(52), 52, False)),
        "identity": identity_image(),
    },
    "build_package": {
        "two-files": pack_input(b"clip saver", b"1.2", b"add", b"free", b"MZ",
                                [(b"a.txt", b"hello"), (b"sub\\b.dat", b"\x00\x01\x02")], 9, 12345, 3),
        "stored-empty-file": pack_input(b"", b"", b"element", b"", b"", [(b"empty", b"")], 0),
        "refused-name": pack_input(b"n", b"v", b"k", b"f", b"stub", [(b"ok", b"x"), (b"..\\up", b"x")], 6, threads=2),
        # 16-byte blocks from 30 bytes on: one file of exactly two blocks, one a byte
        # short of three, one too small to be cut.
        "small-blocks": pack_input(b"n", b"v", b"k", b"f", b"", [
            (b"two", b"abcdefgh" * 4), (b"almost-three", bytes(i * i % 251 for i in range(47))),
            (b"small", b"x" * 29)], 9, threads=4, blocks=1, min_blocked=30),
    },
}


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
