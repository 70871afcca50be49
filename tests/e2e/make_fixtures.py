#!/usr/bin/python3
"""Builds the font fixture set of the end-to-end tests from Debian's fonts.

Usage: make_fixtures.py OUT_DIR
  Liberation Sans in two files (Regular, Bold): one family over two files;
  DejaVu Sans (Regular): a second family with a "Regular" face;
  two renamed copies of Liberation Sans in one family with the same style;
  a collection of DejaVu Serif Regular and Bold.
"""
import os
import shutil
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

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
