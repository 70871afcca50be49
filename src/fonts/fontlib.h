// The font record of one face, and the naming of its style.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fontloop {

// Three distinct integer kinds with no operations of their own.
enum class FontStretch : std::int64_t {};
enum class FontWeight : std::int64_t {};
enum class FontSlant : std::int64_t {};

// One face, as the web client receives it. The field order is the order of
// the record's JSON members.
struct FontInfo {
  std::string PostScript;
  std::string FileName;
  std::string FontName;
  std::string FamilyName;
  FontStretch Stretch{};
  FontWeight Weight{};
  FontSlant Slant{};
  std::string Style;
  std::string Path;
  bool operator==(const FontInfo&) const = default;
};

// One variation axis of a face; values are 16.16 fixed.
struct FontAxisInfo {
  std::uint32_t tag = 0;
  std::int32_t minimum = 0;
  std::int32_t default_value = 0;
  std::int32_t maximum = 0;
  bool hidden = false;
  std::string name;
  bool operator==(const FontAxisInfo&) const = default;
};

// One named instance of a variable face, as a record of its own.
struct FontInstanceInfo {
  FontInfo record;
  std::uint32_t position = 0;  // in the face's instance table
  std::string subfamily;
  std::vector<std::int32_t> coordinates;  // one per axis, 16.16
  bool operator==(const FontInstanceInfo&) const = default;
};

// What a face holds beyond its record, read only when asked for.
struct FontFaceDetails {
  std::string subfamily;
  std::vector<std::pair<std::string, std::string>> family_names;  // BCP 47 tag, name
  std::vector<FontAxisInfo> axes;
  std::vector<FontInstanceInfo> instances;
  bool operator==(const FontFaceDetails&) const = default;
};

// The record the reader keeps: the font record and its fallback style, the
// face's index in its file and, when they were asked for, its details.
struct FontInfoBk : FontInfo {
  std::string StyleBk;
  std::uint32_t Index = 0;
  std::shared_ptr<const FontFaceDetails> Details;
  bool operator==(const FontInfoBk&) const = default;
};

struct StyleNames {
  std::string font_name;
  std::string style;
  std::string style_bk;
};

// Derives the font name (from the file name), the style (from width class,
// weight and slant) and the fallback style (from the PostScript and family names).
StyleNames FontToStyle(std::string_view postscript, std::string_view file_name, std::string_view family,
                       std::int64_t width, std::int64_t weight, std::int64_t slant);

// A 16.16 value (an axis's or an instance's) as the shortest decimal that
// reads back to it: "400", "12.5", "-0.5".
std::string FixedToText(std::int32_t value);

}  // namespace fontloop
