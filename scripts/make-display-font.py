#!/usr/bin/python3
"""Builds the house display font "HarryP" from Debian's Blankenburg blackletter into DEST_FOLDER.

The family is renamed, and U+00A1, U+00A4 and U+00A5 get the font's own round r, t and round r, so
a title written with those characters shows the alternative letter forms.
Usage: make-display-font.py DEST_FOLDER
"""
import os
import sys

SOURCE = "/usr/share/fonts/truetype/blankenburg/Blankenburg_UNZ1A.ttf"
FAMILY = "HarryP"
ALTERNATES = {0x00A1: ("roundr", "r"), 0x00A4: ("t",), 0x00A5: ("roundr", "r")}


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    dest = os.path.join(sys.argv[1], FAMILY + ".ttf")
    if os.path.exists(dest) and os.path.getmtime(dest) >= os.path.getmtime(__file__):
        return 0
    if not os.path.exists(SOURCE):
        print(f"make-display-font: {SOURCE} missing (install fonts-blankenburg); the fallbacks apply", file=sys.stderr)
        return 0
    try:
        from fontTools.ttLib import TTFont
    except ImportError:
        print("make-display-font: python3-fonttools missing; the fallbacks apply", file=sys.stderr)
        return 0

    font = TTFont(SOURCE)
    glyphs = set(font.getGlyphOrder())
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        for code, names in ALTERNATES.items():
            name = next((n for n in names if n in glyphs), None)
            if name:
                table.cmap[code] = name
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 4, 16):
            names.setName(FAMILY, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            names.setName(FAMILY + "-Regular", record.nameID, record.platformID, record.platEncID, record.langID)
    os.makedirs(sys.argv[1], exist_ok=True)
    font.save(dest + ".part")
    os.replace(dest + ".part", dest)
    return 0


if __name__ == "__main__":
    sys.exit(main())
