#!/usr/bin/python3
"""Builds the small fonts that the engine and reader tests open.

Every font has one glyph and exactly the name records, OS/2 and head values
listed here, so the tests know what each table says.
Usage: make_test_fonts.py OUTPUT_DIR
"""
import logging
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont

WIN_US = (3, 1, 0x409)
WIN_UK = (3, 1, 0x809)
WIN_DE = (3, 1, 0x407)
MAC_EN = (1, 0, 0)
MAC_FR = (1, 0, 1)
MAC_JAPANESE = (1, 1, 11)
UNICODE = (0, 3, 0)

ITALIC = 1 << 0
BOLD = 1 << 5
REGULAR = 1 << 6
WWS = 1 << 8
OBLIQUE = 1 << 9


def draw_box(pen):
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()


def build(path, names, cff=False, weight=400, width=5, fs_selection=REGULAR, mac_style=0, os2=True,
          os2_version=4, style_name=True):
    """names: list of (name_id, text, (platform, encoding, language))."""
    fb = FontBuilder(1000, isTTF=not cff)
    glyphs = [".notdef", "A"]
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({0x41: "A"})
    ps_name = next((text for nid, text, _ in names if nid == 6), "Fixture")
    if cff:
        charstrings = {}
        for g in glyphs:
            pen = T2CharStringPen(600, None)
            draw_box(pen)
            charstrings[g] = pen.getCharString()
        fb.setupCFF(ps_name, {"FullName": ps_name}, charstrings, {})
    else:
        outlines = {}
        for g in glyphs:
            pen = TTGlyphPen(None)
            draw_box(pen)
            outlines[g] = pen.glyph()
        fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics({g: (600, 100) for g in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({}, windows=False, mac=False)
    table = fb.font["name"]
    table.names = []
    for name_id, text, (platform, encoding, language) in names:
        table.setName(text, name_id, platform, encoding, language)
    # Every real font names its style (name 2); the fonts that name none are
    # made on purpose (style_name=False).
    if style_name and not any(name_id == 2 for name_id, _, _ in names):
        table.setName("Regular", 2, *WIN_US)
    fb.setupOS2(usWeightClass=weight, usWidthClass=width, fsSelection=fs_selection, version=os2_version)
    fb.setupPost()
    fb.font["head"].macStyle = mac_style
    if not os2:
        del fb.font["OS/2"]
    fb.save(path)


def add_variations(path, axes, instances):
    """Gives the font at `path` an fvar table: axes (tag, min, default, max,
    name ID), instances (subfamily name ID, {tag: value}, PostScript name ID
    or None). fontTools writes postScriptNameID for every instance (0xFFFF
    for none) as soon as one has it."""
    from fontTools.ttLib import newTable
    from fontTools.ttLib.tables._f_v_a_r import Axis, NamedInstance
    font = TTFont(path)
    fvar = newTable("fvar")
    for tag, least, default, most, name_id in axes:
        axis = Axis()
        axis.axisTag, axis.minValue, axis.defaultValue, axis.maxValue = tag, least, default, most
        axis.axisNameID = name_id
        fvar.axes.append(axis)
    for name_id, coordinates, postscript_id in instances:
        instance = NamedInstance()
        instance.subfamilyNameID = name_id
        instance.coordinates = coordinates
        if postscript_id is not None:
            instance.postscriptNameID = postscript_id
        fvar.instances.append(instance)
    font["fvar"] = fvar
    # Glyph variations that change nothing: FreeType, and so fontconfig, takes
    # the face as variable only with them.
    gvar = newTable("gvar")
    gvar.version, gvar.reserved = 1, 0
    gvar.variations = {name: [] for name in font.getGlyphOrder()}
    font["gvar"] = gvar
    font.save(path)


def win(name_id, text):
    return (name_id, text, WIN_US)


def many_faces(path, font_path, count, bytes_per_face=40):
    """A collection of `count` faces that all point at the one font at
    `font_path`, padded to `bytes_per_face` bytes a face as a real
    collection's size would be (4 leaves no padding, only the offsets): the
    shape of a small file that costs a careless reader dearly."""
    font = bytearray(open(font_path, "rb").read())
    header = 12 + 4 * count
    padding = bytes_per_face * count - header - len(font)
    base = header + max(padding, 0)
    tables = struct.unpack(">H", font[4:6])[0]
    for t in range(tables):  # the font's table offsets move with it
        at = 12 + 16 * t + 8
        struct.pack_into(">I", font, at, struct.unpack(">I", font[at:at + 4])[0] + base)
    data = bytearray(b"ttcf" + struct.pack(">II", 0x00010000, count))
    data += struct.pack(">I", base) * count
    data += bytes(base - len(data)) + font
    with open(path, "wb") as f:
        f.write(data)


def own_directories(path, faces):
    """A collection whose faces each have a table directory of their own, over
    tables laid once per font: each entry of `faces` is the font whose tables
    that face takes, or a pair (font, {tag: other font}) for a face that takes
    some of them from another font. The shape of a file that repeats a face's
    tables under as many directories as it likes."""
    fonts = {}

    def font(font_path):
        if font_path not in fonts:
            data = open(font_path, "rb").read()
            count = struct.unpack(">H", data[4:6])[0]
            records = [struct.unpack(">4sIII", data[12 + 16 * t:28 + 16 * t]) for t in range(count)]
            fonts[font_path] = (data[:4], {tag: (checksum, data[at:at + length]) for tag, checksum, at, length in records})
        return fonts[font_path]

    specs = [(face, {}) if isinstance(face, str) else face for face in faces]
    directories = []
    for face, others in specs:
        version, tables = font(face)
        chosen = {tag: (face, tag) for tag in tables}
        for tag, other in others.items():
            font(other)
            chosen[tag.encode()] = (other, tag.encode())
        directories.append((version, dict(sorted(chosen.items()))))
    at = 12 + 4 * len(specs) + sum(12 + 16 * len(tables) for _, tables in directories)
    placed, blob = {}, bytearray()
    for _, tables in directories:
        for source in tables.values():
            if source not in placed:
                placed[source] = at + len(blob)
                blob += fonts[source[0]][1][source[1]][1]
                blob += bytes(-len(blob) % 4)
    data = bytearray(b"ttcf" + struct.pack(">II", 0x00010000, len(specs)))
    offset = 12 + 4 * len(specs)
    for _, tables in directories:
        data += struct.pack(">I", offset)
        offset += 12 + 16 * len(tables)
    for version, tables in directories:
        data += version + struct.pack(">HHHH", len(tables), 0, 0, 0)
        for tag, source in tables.items():
            checksum, table = fonts[source[0]][1][source[1]]
            data += struct.pack(">4sIII", tag, checksum, placed[source], len(table))
    with open(path, "wb") as f:
        f.write(data + blob)


def patch_table(path, tag, patch):
    """Rewrites the font at `path` with `patch(data, offset, length)` applied to
    the bytes of its table `tag`; `patch` may change them in place and gives
    the length its record is to say."""
    data = bytearray(open(path, "rb").read())
    tables = struct.unpack(">H", data[4:6])[0]
    for t in range(tables):
        record = 12 + 16 * t
        if data[record:record + 4] == tag:
            offset, length = struct.unpack(">II", data[record + 8:record + 16])
            struct.pack_into(">I", data, record + 12, patch(data, offset, length))
    with open(path, "wb") as f:
        f.write(data)


def patch_bytes(path, at, value):
    data = bytearray(open(path, "rb").read())
    data[at:at + len(value)] = value
    with open(path, "wb") as f:
        f.write(data)


def main(out):
    # Some fixtures disagree between OS/2 and head on purpose.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)

    # A single TrueType face and a single CFF face.
    build(p("single.ttf"), [win(1, "Fixture Sans"), win(2, "Bold"), win(6, "FixtureSans-Bold")],
          weight=700, fs_selection=BOLD, mac_style=1)
    build(p("cff.otf"), [win(1, "Fixture Serif Light Condensed"), win(2, "Italic"),
                         win(16, "Fixture Serif"), win(17, "Light Condensed Italic"),
                         win(6, "FixtureSerif-LightCondensedItalic")],
          cff=True, weight=300, width=3, fs_selection=ITALIC, mac_style=2)

    # A collection of three faces; non-ASCII family names come out as UTF-8.
    faces = [p("face0.ttf"), p("face1.ttf"), p("face2.ttf")]
    build(faces[0], [win(1, "Fixtüre Mono"), win(6, "FixtureMono-Regular")])
    build(faces[1], [win(1, "Fixtüre Mono"), win(6, "FixtureMono-Oblique")],
          fs_selection=OBLIQUE | ITALIC)
    build(faces[2], [win(1, "字体 Mono Black"), win(16, "字体 Mono"), win(6, "ZitiMono-BlackExpanded")],
          weight=900, width=7, fs_selection=0)
    collection = TTCollection()
    collection.fonts = [TTFont(f) for f in faces]
    collection.save(p("collection.ttc"))
    for f in faces:
        os.remove(f)

    # Which family name is chosen.
    three = [win(1, "Family One"), win(16, "Typographic"), win(21, "WWS Family"), win(6, "Names-Regular")]
    build(p("names_wws.ttf"), three)
    build(p("names_wws_flag.ttf"), three, fs_selection=REGULAR | WWS)
    build(p("names_typographic.ttf"), [win(1, "Family One"), win(16, "Typographic"), win(6, "Names-Regular")])
    build(p("names_us_english.ttf"), [(1, "Deutsch", WIN_DE), (1, "British", WIN_UK), (1, "Mac", MAC_EN),
                                      (1, "American", WIN_US), win(6, "Names-Regular")])
    build(p("names_english.ttf"), [(1, "Deutsch", WIN_DE), (1, "British", WIN_UK), (1, "Mac", MAC_EN),
                                   win(6, "Names-Regular")])
    build(p("names_mac.ttf"), [(1, "Deutsch", WIN_DE), (1, "Français", MAC_FR), (1, "Café €", MAC_EN),
                               win(6, "Names-Regular")])
    build(p("names_other_language.ttf"), [(1, "Schrift Äö", WIN_DE), (1, "Ünicode", UNICODE),
                                          win(6, "Names-Regular")])
    build(p("names_unicode.ttf"), [(1, "Ünicode 𝔘", UNICODE), win(6, "Names-Regular")])
    build(p("names_none.ttf"), [win(6, "Names-Regular")])
    build(p("names_empty.ttf"), [], style_name=False)
    build(p("names_no_postscript.ttf"), [win(1, "No PostScript")])
    build(p("names_family_only.ttf"), [win(1, "Foo Light"), win(6, "Foo-Light")], weight=300)
    build(p("names_typographic_subfamily.ttf"), [win(1, "Bar Display Bold"), win(2, "Regular"), win(16, "Bar"),
                                                 win(17, "Display Bold"), win(6, "Bar-DisplayBold")], weight=700)
    build(p("names_german_british.ttf"), [(1, "Deutsch", WIN_DE), (1, "British", WIN_UK), win(6, "Names-Regular")])
    # PostScript names as written, whatever they hold.
    build(p("postscript_space.ttf"), [win(1, "Foo"), win(6, "Foo Bar")])
    build(p("postscript_non_ascii.ttf"), [win(1, "Foo"), win(6, "Föo-Bold")])
    build(p("postscript_brackets.ttf"), [win(1, "Foo"), win(6, "Br[1]")])
    build(p("postscript_empty.ttf"), [win(1, "Foo"), win(6, "")])
    build(p("postscript_mac_japanese.ttf"), [win(1, "Foo"), (6, "Jp-Regular", MAC_JAPANESE)])

    # Where weight, width and slant come from.
    build(p("no_os2_bold_italic.ttf"), [win(1, "Head Only"), win(6, "HeadOnly-BoldItalic")],
          mac_style=3, os2=False)
    build(p("no_os2_plain.ttf"), [win(1, "Head Only"), win(6, "HeadOnly-Regular")], os2=False)
    build(p("legacy_weight.ttf"), [win(1, "Legacy"), win(6, "Legacy-SemiBold")], weight=6)
    build(p("heavy_narrow.ttf"), [win(1, "Heavy"), win(6, "Heavy-Narrow")], weight=1500, width=0)
    build(p("light_wide.ttf"), [win(1, "Light"), win(6, "Light-Wide")], weight=0, width=12)
    build(p("italic_only.ttf"), [win(1, "Slant"), win(6, "Slant-Italic")], fs_selection=ITALIC, mac_style=0)
    build(p("italic_in_head_only.ttf"), [win(1, "Slant"), win(6, "Slant-Upright")], fs_selection=0,
          mac_style=2)
    build(p("unset_width_black.ttf"), [win(1, "Unset"), win(6, "Unset-Black")], weight=1000, width=0)
    build(p("italic_named_oblique.ttf"), [win(1, "Slant"), win(2, "Oblique"), win(6, "Slant-Oblique")],
          fs_selection=ITALIC)
    build(p("oblique_bit_version3.ttf"), [win(1, "Slant"), win(6, "Slant-Version3")], fs_selection=OBLIQUE,
          os2_version=3)
    build(p("no_os2_condensed.ttf"), [win(1, "Head Only"), win(6, "HeadOnly-Condensed")], mac_style=1 << 5,
          os2=False)

    # Faces that name no style: no non-empty name 2 or 17, nor the pair 21 and
    # 22. Each is listed as its other names say, or, without a PostScript or a
    # family name, not at all, the same on every platform (DirectWrite as wine
    # has it dies on such a face, so it must never see its names).
    no_style = {
        "no_style_1_6.ttf": [win(1, "No Style"), win(6, "NoStyle-A")],
        "no_style_1_6_3.ttf": [win(1, "No Style"), win(3, "Unique"), win(6, "NoStyle-B")],
        "no_style_1_6_4.ttf": [win(1, "No Style"), win(4, "No Style Full"), win(6, "NoStyle-C")],
        "no_style_1_6_5.ttf": [win(1, "No Style"), win(5, "Version 1.000"), win(6, "NoStyle-D")],
        "no_style_1_6_16.ttf": [win(1, "No Style"), win(16, "No Style Typo"), win(6, "NoStyle-E")],
        "no_style_16_6.ttf": [win(16, "Typo Only"), win(6, "NoStyle-F")],
        "no_style_21_6.ttf": [win(21, "WWS Only"), win(6, "NoStyle-G")],
        "no_style_1_only.ttf": [win(1, "Family Only")],
        "no_style_6_only.ttf": [win(6, "NoStyle-H")],
        "no_style_empty_2.ttf": [win(1, "Empty Style"), win(2, ""), win(6, "NoStyle-I")],
        "no_style_empty_17.ttf": [win(1, "Empty Style"), win(16, "Typo"), win(17, ""), win(6, "NoStyle-J")],
        "no_style_21_22_empty.ttf": [win(1, "WWS"), win(21, "WWS Family"), win(22, ""), win(6, "NoStyle-K")],
        "no_style_mac_1_6.ttf": [(1, "Mac Only", MAC_EN), (6, "MacOnly", MAC_EN)],
    }
    for name, names in no_style.items():
        build(p(name), names, style_name=False)

    # One rule for what both engines read differently by themselves:
    # Apple's 'true' tag is TrueType;
    build(p("true_tag.ttf"), [win(1, "True Tag"), win(6, "TrueTag-Regular")])
    patch_bytes(p("true_tag.ttf"), 0, b"true")
    # a name table is read up to its last whole record, whatever its count says;
    build(p("name_count_past_end.ttf"), [win(1, "Count Past End"), win(6, "CountPastEnd-Regular")])
    patch_table(p("name_count_past_end.ttf"), b"name",
                lambda data, at, length: (struct.pack_into(">H", data, at + 2, 40), length)[1])
    # a head shorter than its 54 bytes is no font, with or without OS/2.
    for name, os2 in (("short_head_no_os2.ttf", False), ("short_head.ttf", True)):
        build(p(name), [win(1, "Short Head"), win(6, "ShortHead-Regular")], os2=os2)
        patch_table(p(name), b"head", lambda data, at, length: 40)

    # A collection whose middle face's directory lies past the end: the face
    # before it is listed.
    middle = bytearray(open(p("collection.ttc"), "rb").read())
    struct.pack_into(">I", middle, 16, len(middle))
    with open(p("collection_broken_middle.ttc"), "wb") as f:
        f.write(middle)

    # A PostScript name in Mac Japanese, which is not read: its ASCII stays.
    build(p("postscript_mac_japanese_kana.ttf"), [win(1, "Foo"), (6, "Jp\u3042-R", MAC_JAPANESE)])

    # 20,000 faces in 0.8 MB: a list of it must cost time and memory linear in its faces.
    many_faces(p("many_faces.ttc"), p("single.ttf"), 20000)
    # The same shape in small, a seed for the fuzz targets that read fonts.
    many_faces(p("repeated_faces.ttc"), p("single.ttf"), 6)
    # Faces with directories of their own over shared tables; the fourth takes
    # single.ttf's names and head with cff.otf's OS/2.
    own_directories(p("own_directories.ttc"), [p("single.ttf"), p("cff.otf"), p("single.ttf"),
                                               (p("single.ttf"), {"OS/2": p("cff.otf")}), p("single.ttf")])
    # 400 such faces over one name table of 60 KB, in 130 KB: reading each
    # face's names would come to 24 MB, more than a file of this size may read.
    build(p("long_names.ttf"), [win(1, "Long"), win(6, "Long-Regular"), win(5, "v" * 30000)])
    own_directories(p("names_past_budget.ttc"), [p("long_names.ttf")] * 400)

    # A variable face: two axes, named instances with and without a
    # postScriptNameID (name 25 is the prefix of those without), the
    # typographic family in several languages (one LCID and the Unicode
    # platform's entry are not mapped), and one instance between classes.
    build(p("variable.ttf"), [
        win(1, "Fixture Flex Text"), win(2, "Regular"), win(6, "FixtureFlex-Regular"),
        win(16, "Fixture Flex"), (16, "Fixture Flex DE", WIN_DE), (16, "Fixture Souple", MAC_FR),
        (16, "フィクスチャ フレックス", (3, 1, 0x0411)), (16, "Unmapped", (3, 1, 0x0C1A)),
        (16, "Unicode", UNICODE), win(25, "FixtureFlex"),
        win(256, "Weight"), win(257, "Width"), win(258, "Thin"), win(259, "Bold Condensed"),
        win(260, "FixtureFlex-BoldCondensed"), win(261, "Black Expanded"), win(262, "Regular"),
        win(263, "Book Semi Condensed"),
    ])
    add_variations(p("variable.ttf"),
                   [("wght", 100, 400, 900, 256), ("wdth", 50, 100, 200, 257)],
                   [(258, {"wght": 100, "wdth": 100}, None),
                    (259, {"wght": 700, "wdth": 75}, 260),
                    (261, {"wght": 900, "wdth": 150}, None),
                    (262, {"wght": 400, "wdth": 100}, None),
                    (263, {"wght": 450.5, "wdth": 87.5}, None)])


if __name__ == "__main__":
    main(sys.argv[1])
