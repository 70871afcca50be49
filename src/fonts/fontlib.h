// The font record of one face, and the naming of its style.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The record the reader keeps: the font record and its fallback style.
struct FontInfoBk : FontInfo {
  std::string StyleBk;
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

}  // namespace fontloop
