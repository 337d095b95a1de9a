#!/usr/bin/env python3
"""Adds English/Portuguese pairs to data/inglPort.tra (Windows-1252, CR LF).

Usage: tools/add-translation.py "English text" "Texto em português" [more pairs...]
Keys are stored trimmed, as the program looks them up; an existing key keeps its text.
"""
import sys
from pathlib import Path

path = Path(__file__).resolve().parent.parent / "data" / "inglPort.tra"


def trim(text):
    return text.strip("".join(chr(c) for c in range(33)))


def main(args):
    if len(args) % 2:
        sys.exit(__doc__)
    lines = path.read_bytes().decode("cp1252").split("\r\n") if path.exists() else []
    if lines and lines[-1] == "":
        lines.pop()
    entries = dict(zip(lines[0::2], lines[1::2]))
    for english, portuguese in zip(args[0::2], args[1::2]):
        entries.setdefault(trim(english), trim(portuguese))
    text = "".join(f"{k}\r\n{v}\r\n" for k, v in sorted(entries.items()))
    path.write_bytes(text.encode("cp1252"))


main(sys.argv[1:])
