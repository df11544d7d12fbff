#!/usr/bin/python3
"""Cuts the font subset for one language from Noto Sans CJK (Source Han Sans): the glyphs of
every character that the language's text table and the built-in plugin catalog's texts in
that language use, as a CFF OpenType font."""
import argparse
import json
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


def catalog_characters(path, code):
    with open(path, encoding="utf-8") as source:
        catalog = json.load(source)
    characters = set()
    for plugin in catalog.get("plugins", []):
        for text in plugin.get("translations", {}).get(code, {}).values():
            characters.update(text)
    return characters


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
    parser.add_argument("--font", required=True)
    parser.add_argument("--index", required=True, type=int)
    parser.add_argument("--out", required=True)
    parser.add_argument("--catalog")
    parser.add_argument("--code")
    args = parser.parse_args()
    characters = set(table_characters(args.table))
    if args.catalog:
        characters.update(catalog_characters(args.catalog, args.code))
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as text:
        text.write("".join(sorted(c for c in characters if ord(c) >= 0x20)))
        text_path = text.name
    subset.main([args.font, f"--font-number={args.index}", f"--text-file={text_path}",
                 f"--output-file={args.out}", "--layout-features=", "--no-hinting",
                 "--notdef-outline", "--name-IDs=*", "--recommended-glyphs"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
