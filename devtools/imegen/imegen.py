#!/usr/bin/env python3
"""Writes the built-in input method's table file "system.ime".

Three tables in the order shape, pinyin, phrase; each is an unsigned 32-bit
little-endian count followed by that many NUL-terminated key and value texts
in code page 936 (GB2312 here). Values hold the words of a key separated by
LF. The shape table is written empty: five-stroke codes are left to a later
table. Keys are written in byte order, so completions come out alphabetically.

Usage: imegen.py [--syllables FILE] [--words FILE] [--check] OUTPUT
--check compares OUTPUT with what would be written (exit status 1 when it differs).
"""
import argparse
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def read_pairs(path):
    pairs = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split()
            if len(parts) != 2 or not parts[0].isascii() or not parts[0].isalpha():
                sys.exit("%s:%d: expected 'pinyin characters'" % (path, number))
            pairs.append((parts[0].lower(), parts[1], number))
    return pairs


def gb(text, path, number):
    try:
        return text.encode("gb2312")
    except UnicodeEncodeError:
        sys.exit("%s:%d: %r is not in GB2312" % (path, number, text))


def table(entries):
    out = bytearray(struct.pack("<I", len(entries)))
    for key in sorted(entries):
        out += key + b"\0" + entries[key] + b"\0"
    return bytes(out)


def build(syllable_path, word_path):
    pinyin = {}
    for key, chars, number in read_pairs(syllable_path):
        words = []
        for ch in chars:
            if ch not in words:
                words.append(ch)
        encoded = [gb(w, syllable_path, number) for w in words]
        k = key.encode("ascii")
        old = pinyin.get(k)
        pinyin[k] = b"\n".join(([old] if old else []) + encoded)
    phrases = {}
    for key, word, number in read_pairs(word_path):
        encoded = gb(word, word_path, number)
        k = key.encode("ascii")
        old = pinyin.get(k)
        pinyin[k] = old + b"\n" + encoded if old else encoded
        phrases[encoded] = k
    return table({}) + table(pinyin) + table(phrases)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--syllables", default=os.path.join(HERE, "syllables.txt"))
    ap.add_argument("--words", default=os.path.join(HERE, "words.txt"))
    ap.add_argument("--check", action="store_true", help="compare instead of writing")
    ap.add_argument("output")
    args = ap.parse_args()
    data = build(args.syllables, args.words)
    if args.check:
        try:
            with open(args.output, "rb") as f:
                same = f.read() == data
        except OSError:
            same = False
        if not same:
            sys.exit("%s is not what the generator writes; run devtools/imegen/imegen.py %s" % (args.output, args.output))
        return
    tmp = args.output + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
