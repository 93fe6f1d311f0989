#!/usr/bin/env python3
"""Writes the built-in input method's table file "system.ime".

The tables come from the text dictionaries of two Debian data packages:
rime-data-wubi (wubi86.dict.yaml: five-stroke codes) and rime-data-pinyin-simp
(pinyin_simp.dict.yaml: pinyin of characters and words). Only text that code
page 936 (GB2312 here) can hold is kept: every such character, and the most
frequent words up to a count, so that the committed file stays small.

"system.ime" holds three tables in the order shape, pinyin, phrase; each is an
unsigned 32-bit little-endian count followed by that many NUL-terminated key
and value texts in GB2312. Shape and pinyin values are the words of a code,
most frequent first, separated by LF; the phrase table's keys are the kept
pinyin words (its values are empty: the input method offers the keys). Keys
are written in byte order, so completions come out alphabetically.

Usage: imegen.py [--wubi FILE] [--pinyin FILE] [--check] OUTPUT
--check compares OUTPUT with what would be written: exit status 1 when it
differs, 77 when the dictionaries are not installed.
"""
import argparse
import os
import struct
import sys

RIME = "/usr/share/rime-data"
# Words kept besides the characters, by frequency. Measured: these counts
# give a table of about 500 KB, and the last words kept are still everyday
# ones (weights 500 and up in both dictionaries).
PINYIN_WORDS = 14000
SHAPE_WORDS = 12000
SKIP = 77   # CTest's "skipped"


def read_dict(path):
    """(text, code, weight) of every entry of a Rime dictionary, in file order."""
    columns = ["text", "code", "weight"]
    entries = []
    in_body = False
    header_columns = []
    reading_columns = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not in_body:
                stripped = line.strip()
                if stripped == "...":
                    in_body = True
                    if header_columns:
                        columns = header_columns
                elif stripped == "columns:":
                    reading_columns = True
                elif reading_columns and stripped.startswith("- "):
                    header_columns.append(stripped[2:].strip())
                else:
                    reading_columns = False
                continue
            if not line or line.startswith("#"):
                continue
            fields = dict(zip(columns, line.split("\t")))
            text = fields.get("text", "")
            code = fields.get("code", "").replace(" ", "")
            if not text or not code or not code.isascii() or not code.isalpha() or not code.islower():
                continue
            try:
                weight = int(fields.get("weight", "0"))
            except ValueError:
                weight = 0
            entries.append((text, code, weight))
    return entries


def gb(text):
    try:
        return text.encode("gb2312")
    except UnicodeEncodeError:
        return None


def keep(entries, word_count):
    """Every character and the word_count most frequent words that GB2312 can hold."""
    chars, words = [], []
    for text, code, weight in entries:
        encoded = gb(text)
        if encoded is None:
            continue
        (chars if len(text) == 1 else words).append((encoded, code.encode("ascii"), weight))
    words.sort(key=lambda e: -e[2])   # stable: equal weights keep the file's order
    return chars + words[:word_count], words[:word_count]


def code_table(entries):
    """code -> words, most frequent first, each word once."""
    by_code = {}
    for text, code, weight in entries:
        by_code.setdefault(code, []).append((weight, text))
    table = {}
    for code, pairs in by_code.items():
        seen, ordered = set(), []
        for weight, text in sorted(pairs, key=lambda p: -p[0]):
            if text not in seen:
                seen.add(text)
                ordered.append(text)
        table[code] = b"\n".join(ordered)
    return table


def table(entries):
    out = bytearray(struct.pack("<I", len(entries)))
    for key in sorted(entries):
        out += key + b"\0" + entries[key] + b"\0"
    return bytes(out)


def build(wubi_path, pinyin_path):
    shape, _ = keep(read_dict(wubi_path), SHAPE_WORDS)
    pinyin, pinyin_words = keep(read_dict(pinyin_path), PINYIN_WORDS)
    phrases = {text: b"" for text, _, _ in pinyin_words}
    return table(code_table(shape)) + table(code_table(pinyin)) + table(phrases)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--wubi", default=os.path.join(RIME, "wubi86.dict.yaml"))
    ap.add_argument("--pinyin", default=os.path.join(RIME, "pinyin_simp.dict.yaml"))
    ap.add_argument("--check", action="store_true", help="compare instead of writing")
    ap.add_argument("output")
    args = ap.parse_args()
    missing = [p for p in (args.wubi, args.pinyin) if not os.path.isfile(p)]
    if missing:
        message = "%s: not installed (apt-get install rime-data-wubi rime-data-pinyin-simp)" % ", ".join(missing)
        if args.check:
            print("skipped: " + message)
            sys.exit(SKIP)
        sys.exit(message)
    data = build(args.wubi, args.pinyin)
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
