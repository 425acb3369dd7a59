#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_textdocument into fuzz/corpus/.

Each seed is a script of TextDocument operations in the harness's input format
(see fuzz_textdocument.cpp): a byte that picks the document's chunk sizes, then for
each operation an opcode byte and its arguments. Run it again after changing that
format; the output is the same on every run.

Usage: fuzz/make_corpus.py [OUTPUT_DIR]
"""

import os
import random
import sys

OPCODES = {
    "setText": 0, "setSelStart": 1, "setSelLength": 2, "setSelection": 3,
    "setSelText": 4, "typeText": 5, "deleteForward": 6, "deleteBackward": 7,
    "undo": 8, "redo": 9, "erase": 10, "find": 11, "failAllocation": 12,
}
LETTERS = [b"a", b"A", b"b", b"B", b"\xe0", b"\xc0", b"\x9a", b"\x8a"]

# Positions the harness maps to extremes rather than to an offset.
MAX, MIN, MINUS_ONE, MINUS_LENGTH_ONE = 0xFFFF, 0xFFFE, 0xFFFD, 0xFFFC


def character(byte):
    """The input bytes that the harness decodes to this one text byte."""
    if byte == 0x0D:
        return bytes([0x00])
    if byte == 0x0A:
        return bytes([0x20])
    if bytes([byte]) in LETTERS:
        return bytes([0x40 + LETTERS.index(bytes([byte]))])
    if 0x80 <= byte <= 0xDF:
        return bytes([byte])
    return bytes([0xE0, byte])  # any byte, escaped


def text(data):
    assert len(data) <= 255
    return bytes([len(data)]) + b"".join(character(b) for b in data)


def position(value):
    """A position the harness reads as value itself (value < length + 2), or an extreme."""
    return bytes([value >> 8, value & 0xFF])


# The harness's chunk sizes: 0 its defaults, 1 to 3 ever smaller chunks (1 is 4 bytes).
CHUNKS_DEFAULT, CHUNKS_TINY = 0, 1


def script(*steps, chunks=CHUNKS_TINY):
    out = bytearray([chunks])
    for name, *args in steps:
        out.append(OPCODES[name])
        for arg in args:
            out += arg
    return bytes(out)


def op(name, *args):
    return (name, *args)


def failing(n, step):
    """The step with its allocation number n made to fail, then the step again."""
    return [op("failAllocation", bytes([n])), step, step]


SEEDS = {
    "crlf_lines": script(
        op("setText", text(b"ab\r\ncd\r\n\r\nef")),
        op("setSelStart", position(3)),  # between a CR and its LF
        op("typeText", text(b"x")),
        op("deleteBackward"), op("deleteForward"),
        op("undo"), op("undo"), op("redo")),
    "typing_run": script(
        op("setText", text(b"")),
        op("typeText", text(b"a")), op("typeText", text(b"b")),
        op("typeText", text(b"\r\n")), op("typeText", text(b"c")),
        op("setSelStart", position(1)), op("typeText", text(b"Z")),
        op("undo"), op("undo"), op("redo"), op("redo"), op("redo"),
        op("typeText", text(b"q")), op("redo")),
    "deletes": script(
        op("setText", text(b"a\r\nb\rc\nd\r\n")),
        op("setSelStart", position(11)),
        *[op("deleteBackward")] * 6,
        op("undo"), op("undo"), op("undo"), op("redo"),
        op("setSelStart", position(0)),
        *[op("deleteForward")] * 5,
        op("undo"), op("redo")),
    "selection_replace": script(
        op("setText", text(b"one\r\ntwo\r\nthree")),
        op("setSelStart", position(1)), op("setSelLength", position(6)),
        op("setSelText", text(b"XY\r")),
        op("setSelection", position(5), position(0)),
        op("typeText", text(b"\n")),
        op("setSelection", position(2), position(4)), op("setSelText", text(b"")),
        op("setSelText", text(b"")),
        op("undo"), op("undo"), op("redo")),
    "clamping": script(
        op("setText", text(b"12\r\n45")),
        op("setSelStart", position(MAX)), op("setSelLength", position(MAX)),
        op("setSelStart", position(MIN)), op("setSelLength", position(MINUS_ONE)),
        op("setSelStart", position(3)), op("setSelLength", position(MINUS_LENGTH_ONE)),
        op("setSelection", position(MIN), position(MAX)),
        op("setSelection", position(MAX), position(MINUS_ONE)),
        op("erase", position(MIN), position(2)), op("erase", position(1), position(MAX)),
        op("erase", position(MAX), position(MAX)), op("undo"), op("undo"),
        op("find", text(b"4"), position(MIN), b"\x00"),
        op("find", text(b"4"), position(MAX), b"\x01")),
    "find": script(
        op("setText", text(b"aAbB\xe0\xc0 aa aaaa \x8a\x9a")),
        op("find", text(b"aa"), position(2), b"\x00"),
        op("find", text(b"AA"), position(0), b"\x01"),
        op("find", text(b"AA"), position(0), b"\x00"),
        op("find", text(b"\xc0\xe0"), position(0), b"\x01"),
        op("find", text(b"\x9a"), position(0), b"\x01"),
        op("find", text(b""), position(3), b"\x00"),
        op("find", text(b""), position(20), b"\x00"),
        op("find", text(b"aaaa"), position(12), b"\x00"),
        op("setSelStart", position(8)), op("typeText", text(b"b")),
        op("find", text(b"aba"), position(0), b"\x01")),
    "all_bytes": script(
        op("setText", text(bytes(range(255)))),
        op("setSelStart", position(128)), op("typeText", text(b"\xff")),
        op("setSelection", position(0), position(256)),
        op("find", text(b"\x00\x01"), position(0), b"\x00"),
        op("deleteForward"), op("undo"), op("redo"), op("undo")),
    "failed_allocations": script(
        op("setText", text(b"ab\r\ncd\r\n\r\nef gh ij kl")),
        *failing(0, op("setText", text(b"one\r\ntwo\rthree\nfour five six"))),
        op("setSelStart", position(4)),
        *failing(0, op("typeText", text(b"x"))),
        *failing(1, op("typeText", text(b"y"))),
        op("setSelection", position(2), position(12)),
        *failing(2, op("setSelText", text(b"A\r\nB"))),
        *failing(0, op("deleteForward")), *failing(1, op("deleteForward")),
        op("setSelStart", position(9)),
        *failing(0, op("deleteBackward")), *failing(3, op("deleteBackward")),
        *failing(1, op("erase", position(1), position(7))),
        *failing(0, op("undo")), *failing(2, op("undo")),
        *failing(0, op("redo")), *failing(1, op("redo")),
        op("undo"), op("undo"), op("undo")),
    "split_join": script(
        op("setText", text(b"\r\n")),
        op("setSelStart", position(1)), op("typeText", text(b"x")),
        op("undo"), op("redo"),
        op("setText", text(b"\rx\n")),
        op("setSelStart", position(1)), op("deleteForward"),
        op("undo"), op("redo"),
        op("setSelStart", position(1)), op("typeText", text(b"\n")),
        op("setSelStart", position(0)), op("typeText", text(b"\r")),
        op("erase", position(1), position(1)), op("undo")),
}


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out_dir, exist_ok=True)
    seeds = dict(SEEDS)
    generator = random.Random(1440)  # fixed, so the seeds are the same on every run
    for i in range(4):
        seeds["random_%d" % i] = bytes(generator.randrange(256) for _ in range(64 + 64 * i))
    # The scripted seeds once more with the default chunk sizes.
    for name in list(SEEDS):
        seeds[name + "_default_chunks"] = bytes([CHUNKS_DEFAULT]) + SEEDS[name][1:]
    for name, data in sorted(seeds.items()):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    print("wrote %d seeds to %s" % (len(seeds), out_dir))


if __name__ == "__main__":
    main()
