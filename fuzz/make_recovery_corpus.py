#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_snapshotreader and fuzz_journalreader into
fuzz/snapshot_corpus/ and fuzz/journal_corpus/.

A snapshot seed is one byte that picks the block size of the loaded bytes, then a
recovery snapshot file (see RecoveryFile.h); a journal seed is a journal file (see
RecoveryJournal.h). Whole files, and files cut short, garbled or lengthened in the
ways a kill, a power cut or a hostile file leaves them. Run it again after changing
either format; the output is the same on every run.

Usage: fuzz/make_recovery_corpus.py [FUZZ_DIR]
"""

import os
import struct
import sys
import zlib

SNAPSHOT_MAGIC = b"MIROTYPE RECOVERY\n"
END_MARK = b"\nMIROTYPE END\n"
JOURNAL_MAGIC = b"MIROTYPE JOURNAL\n"


def snapshot(text, name="Untitled", written=1766400000123, generation=1, version=2,
             length=None):
    name = name.encode("utf-8")
    out = SNAPSHOT_MAGIC + struct.pack("<II", version, len(name)) + name
    out += struct.pack("<Q", written)
    if version == 2:
        out += struct.pack("<Q", generation)
    out += struct.pack("<Q", len(text) if length is None else length)
    return out + text + END_MARK


def crc(data):
    return struct.pack("<I", zlib.crc32(data) & 0xFFFFFFFF)


def journal_header(generation=1, base=1, chained=False, base_length=0, name="Untitled",
                   base_file="", file_size=0, modified=0):
    flags = (1 if chained else 0) | (base << 8)
    out = JOURNAL_MAGIC + struct.pack("<IQIQ", 1, generation, flags, base_length)
    for text in (name, base_file):
        data = text.encode("utf-8")
        out += struct.pack("<I", len(data)) + data
    out += struct.pack("<QQ", file_size, modified)
    return out + crc(out)


def record(position, removed, inserted, count=None):
    numbers = struct.pack("<QQQ", position, removed, len(inserted) if count is None else count)
    whole = numbers + crc(numbers) + inserted
    return whole + crc(whole)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    snapshots = os.path.join(root, "snapshot_corpus")
    journals = os.path.join(root, "journal_corpus")

    every_byte = bytes(range(256))
    whole = snapshot(b"abc\r\ndef\rg\nh" + every_byte, name="C:\\dir\\notes.txt")
    seeds = {
        "whole": whole,
        "empty_text": snapshot(b""),
        "first_format": snapshot(b"older", version=1),
        "utf8_name": snapshot(b"x", name="/tmp/\u00fc ber.txt"),
        "cut_in_text": whole[:-40],
        "cut_in_header": whole[:30],
        "one_byte_more": whole + b"!",
        "length_lies": snapshot(b"short", length=6),
        "length_2_63": snapshot(b"z", length=1 << 63),
        "length_2_64_less_1": snapshot(b"z", length=(1 << 64) - 1),
        "name_past_end": SNAPSHOT_MAGIC + struct.pack("<II", 2, 0xFFFFFFF0) + b"n" * 40,
        "time_far_off": snapshot(b"t", written=(1 << 64) - 1),
    }
    for index, (name, data) in enumerate(sorted(seeds.items())):
        write(snapshots, name, bytes([index * 7 % 256]) + data)

    text = journal_header(base=1)
    typed = b"".join(record(i, 0, bytes([0x61 + i % 26])) for i in range(12))
    paste = record(3, 2, every_byte * 3)
    body = typed + paste + record(0, 5, b"") + record(1, 0, b"\r\n")
    jseeds = {
        "typing": text + body,
        "torn_tail": text + body[:-9],
        "garbled_middle": text + typed[:40] + b"X" + typed[41:] + paste,
        "count_past_end": text + typed + record(0, 0, b"", count=(1 << 63) + 5),
        "position_past_text": text + typed + record(99, 0, b"p"),
        "erase_past_text": text + typed + record(2, (1 << 63) - 1, b""),
        "file_base": journal_header(generation=4, base=2, base_length=5,
                                    base_file="/home/u/notes.txt", file_size=7,
                                    modified=1766400000123) + record(5, 0, b"!"),
        "chained_on_snapshot": journal_header(generation=9, base=0, chained=True,
                                              base_length=3) + record(0, 3, b"new"),
        "header_only": text,
        "header_cut": text[:-3],
        "base_too_long": journal_header(base=0, base_length=1 << 40) + record(0, 0, b"x"),
        "bad_flags": journal_header(base=7) + typed,
    }
    for name, data in sorted(jseeds.items()):
        write(journals, name, data)


if __name__ == "__main__":
    main()
