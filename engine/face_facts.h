// What a font record takes from one face of an sfnt font: its PostScript
// name, family name, weight, width class and slant. They are decided here,
// from the face's own tables, by one set of rules, so that every engine
// describes a face the same way whatever the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "byte_source.h"
#include "face_style.h"
#include "range_reader.h"
#include "sfnt.h"

namespace fontengine {

struct FaceFacts {
  std::string postscript;
  std::string family;  // never empty
  FaceStyle style;     // width class 1..9: class 0 is read as 5
  bool operator==(const FaceFacts&) const = default;
};

// The facts of `face`, a face of `file`, or kNotAFont when the face is not
// one that is listed. That is decided here, the same on every platform, from
// the face's directory and the tables read for its facts; a face needs:
//  - a usable family name entry (name 21, 16 or 1 in an encoding read here,
//    with some text);
//  - a PostScript name entry (name 6), in any encoding, even an empty one;
//  - a `head` table of its full 54 bytes;
//  - the tables without which an engine does not open a face
//    (HasTablesToOpen).
// A table is what the directory's first record with its tag says, when it
// lies inside the file; a `name` table is read up to its last whole record,
// whatever its count claims. Only the `name` table, the first 64 bytes of
// `OS/2` and, without a usable `OS/2`, head.macStyle are read.
//
// Names: among the entries of one name ID, the Windows US-English one, then
// another Windows English one, then Mac Roman English, then the first other
// entry in the table's order; each decoded in full to UTF-8. Entries read:
// Windows symbol, Unicode BMP and UCS-4 (UTF-16), Unicode platform (UTF-16)
// and Mac Roman. An entry that gives no text counts as absent.
// PostScript name: the preferred entry with some text, else an empty one,
// else the first in an encoding not read, its ASCII bytes kept and every
// other byte U+FFFD.
// Family: name 21 unless OS/2 fsSelection bit 8 says the names already follow
// the weight-width-slant model, then 16, then 1.
// Weight: OS/2 usWeightClass, 1..9 meaning 100..900, within FaceStyle's range.
// Width: OS/2 usWidthClass within FaceStyle's range; class 0 (unset) is 5, normal.
// Slant: 2 for fsSelection bit 9 (oblique) from OS/2 version 4 on, else 1
// for bit 0 (italic), else 0.
// Without a usable OS/2 table: weight 700 or 400 and slant 1 or 0 from
// head.macStyle's bold and italic bits, width 5.
Read<FaceFacts> DescribeFace(const sfnt::Face& face, RangeReader& file);

// Whether the face's directory lists the tables that FreeType and
// DirectWrite need to open a face at all, so that a face is listed only
// where the platform's engine could use it. Each must have some bytes and
// start inside the file:
//  - `hhea` and `hmtx` (the horizontal metrics), where an Apple 'true' face
//    may go without both (it then has no outlines, only bitmaps);
//  - for a CFF-flavoured face ('OTTO'), its outlines: `CFF ` or `CFF2`;
//  - for a TrueType-flavoured one, `loca` (glyph locations).
// `hmtx` may run past the end of the file (engines read what there is);
// every other table must end inside it. Only the directory is looked at:
// what lies inside the tables (a CFF table's own structures, say) is not,
// so a face whose outline data is broken can still be listed.
bool HasTablesToOpen(const sfnt::Face& face);

// How many bytes of `name` tables the faces of one file may read in all
// (engine_limits.h says how many, and why). A face past the bound is not
// read, and so ends its file as a broken face does.
class NameBudget {
 public:
  explicit NameBudget(std::size_t file_size);
  // Whether `face` may be read, its name table taken from what is left.
  bool Spend(const sfnt::Face& face);

 private:
  std::size_t left_;
};

}  // namespace fontengine
