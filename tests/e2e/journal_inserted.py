#!/usr/bin/env python3
"""Prints the bytes that the whole records of recovery journals inserted, in order:
for keys typed one after another, the text typed. A record cut short ends the output
of its journal. The format is the one RecoveryJournal.h describes.

Usage: tests/e2e/journal_inserted.py JOURNAL...
"""

import struct
import sys
import zlib

MAGIC = b"MIROTYPE JOURNAL\n"


def inserted(data):
    if not data.startswith(MAGIC):
        return b""
    at = len(MAGIC) + 4 + 8 + 4 + 8
    for _ in range(2):  # the document's name, the base file's path
        (size,) = struct.unpack_from("<I", data, at)
        at += 4 + size
    at += 8 + 8 + 4
    out = b""
    while at + 28 <= len(data):
        _, _, count = struct.unpack_from("<QQQ", data, at)
        end = at + 28 + count + 4
        if end > len(data):
            break
        whole = data[at:end - 4]
        if struct.unpack_from("<I", data, end - 4)[0] != zlib.crc32(whole) & 0xFFFFFFFF:
            break
        out += data[at + 28:at + 28 + count]
        at = end
    return out


for path in sys.argv[1:]:
    with open(path, "rb") as journal:
        sys.stdout.buffer.write(inserted(journal.read()))
