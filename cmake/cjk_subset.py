#!/usr/bin/python3
"""Cuts the font subset for one language from Noto Sans CJK (Source Han Sans): the glyphs of
every character that the language's text table uses, as a CFF OpenType font."""
import argparse
import re
import sys
import tempfile

from fontTools import subset

LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')


def table_characters(path):
    with open(path, encoding="utf-8") as source:
        text = source.read()
    characters = set()
    for literal in LITERAL.findall(text):
        literal = literal.replace('\\"', '"').replace("\\\\", "\\")
        characters.update(literal)
    return "".join(sorted(c for c in characters if ord(c) >= 0x20))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
    parser.add_argument("--font", required=True)
    parser.add_argument("--index", required=True, type=int)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as text:
        text.write(table_characters(args.table))
        text_path = text.name
    subset.main([args.font, f"--font-number={args.index}", f"--text-file={text_path}",
                 f"--output-file={args.out}", "--layout-features=", "--no-hinting",
                 "--notdef-outline", "--name-IDs=*", "--recommended-glyphs"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
