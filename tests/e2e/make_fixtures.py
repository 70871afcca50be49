#!/usr/bin/python3
"""Builds the font fixture set of the end-to-end tests from Debian's fonts.

Usage: make_fixtures.py OUT_DIR HOSTILE_DIR MANY_DIR
  Liberation Sans in two files (Regular, Bold): one family over two files;
  DejaVu Sans (Regular): a second family with a "Regular" face;
  two renamed copies of Liberation Sans in one family with the same style;
  a collection of DejaVu Serif Regular and Bold.
In HOSTILE_DIR, files a font directory anyone can write to may hold:
  many-faces.ttc, a collection of COLLECTION_FACES faces whose offsets all
  point at one tiny font (one empty glyph and a name);
  truncated-*.ttf, DejaVu Sans cut short at a few lengths.
In MANY_DIR, MANY_FACES one-face families of a tiny font, each with a name of
its own: a list longer than the server sends in one piece.
"""
import io
import os
import shutil
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

COLLECTION_FACES = 20000
MANY_FACES = 24

LIBERATION = "/usr/share/fonts/truetype/liberation2"
DEJAVU = "/usr/share/fonts/truetype/dejavu"
out = sys.argv[1]
os.makedirs(out, exist_ok=True)

for name in ("LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"):
    shutil.copyfile(os.path.join(LIBERATION, name), os.path.join(out, name))
shutil.copyfile(os.path.join(DEJAVU, "DejaVuSans.ttf"), os.path.join(out, "DejaVuSans.ttf"))


def renamed(source, family, postscript):
    font = TTFont(source)
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (16, 17, 21, 22):
            names.removeNames(nameID=record.nameID)
    names.setName(family, 1, 3, 1, 0x409)
    names.setName(family + " Regular", 4, 3, 1, 0x409)
    names.setName(postscript, 6, 3, 1, 0x409)
    names.setName(family, 1, 1, 0, 0)
    names.setName(postscript, 6, 1, 0, 0)
    return font


for ps, file_name in (("FixtureRepeat-Alpha", "repeat-alpha.ttf"), ("FixtureRepeat-Beta", "repeat-beta.ttf")):
    renamed(os.path.join(LIBERATION, "LiberationSans-Regular.ttf"), "Fixture Repeat", ps).save(
        os.path.join(out, file_name))

collection = TTCollection()
collection.fonts = [TTFont(os.path.join(DEJAVU, n)) for n in ("DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf")]
collection.save(os.path.join(out, "DejaVuSerif.ttc"))


hostile = sys.argv[2]
os.makedirs(hostile, exist_ok=True)


def tiny_font(family="Fixture Tiny", postscript="FixtureTiny"):
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder([".notdef"])
    builder.setupCharacterMap({})
    builder.setupGlyf({".notdef": TTGlyphPen(None).glyph()})
    builder.setupHorizontalMetrics({".notdef": (500, 0)})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": family, "styleName": "Regular", "psName": postscript})
    builder.setupOS2()
    builder.setupPost()
    out = io.BytesIO()
    builder.save(out)
    return out.getvalue()


tiny = tiny_font()

# A collection header ('ttcf', version 1.0, the face count, one offset per
# face), every offset pointing at the one font behind it. A collection's table
# offsets count from the start of the file, so the font's own move by the
# header's length.
header_length = 12 + 4 * COLLECTION_FACES
num_tables = struct.unpack(">H", tiny[4:6])[0]
font = bytearray(tiny)
for i in range(num_tables):
    at = 12 + 16 * i + 8
    struct.pack_into(">I", font, at, struct.unpack(">I", tiny[at:at + 4])[0] + header_length)
# FreeType takes a collection of N faces only from a file of at least 32 N
# bytes (room for the smallest table directory of each face), so zero bytes
# fill it up to 40 bytes a face: 0.8 MB for 20,000 faces.
padding = max(0, 40 * COLLECTION_FACES - header_length - len(font))
with open(os.path.join(hostile, "many-faces.ttc"), "wb") as f:
    f.write(struct.pack(">4sII", b"ttcf", 0x00010000, COLLECTION_FACES))
    f.write(struct.pack(">I", header_length) * COLLECTION_FACES)
    f.write(font)
    f.write(bytes(padding))

dejavu = open(os.path.join(DEJAVU, "DejaVuSans.ttf"), "rb").read()
for length in (4, 12, 200, len(dejavu) // 2):
    with open(os.path.join(hostile, "truncated-%d.ttf" % length), "wb") as f:
        f.write(dejavu[:length])

many = sys.argv[3]
os.makedirs(many, exist_ok=True)
for i in range(1, MANY_FACES + 1):
    with open(os.path.join(many, f"many-{i:02}.ttf"), "wb") as f:
        f.write(tiny_font(f"Fixture Many {i:02}", f"FixtureMany-{i:02}"))
