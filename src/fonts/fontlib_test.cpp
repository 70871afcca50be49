#include "fonts/fontlib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace fontloop {
namespace {

struct StyleCase {
  std::int64_t width;
  std::int64_t weight;
  std::int64_t slant;
  std::string style;
};

std::string StyleOf(const StyleCase& c) { return FontToStyle("P", "f.ttf", "F", c.width, c.weight, c.slant).style; }

TEST(FontToStyle, StyleWordsAndSpacing) {
  const StyleCase cases[] = {
      {5, 400, 0, "Regular"},
      {5, 700, 1, "Bold Italic"},
      {3, 700, 2, "Condensed Bold Oblique"},
      {7, 1000, 1, "Expanded ExtraBlack Italic"},
      {1, 900, 1, "UltraCondensed Black Italic"},
      {5, 350, 0, "Light"},
      {5, 450, 0, "Normal"},
      {5, 401, 0, "Normal"},
      {5, 499, 0, "Normal"},
      {5, 1099, 0, "ExtraBlack"},
      {5, 100, 0, "Thin"},
      {5, 199, 0, "Thin"},
      {5, 250, 0, "ExtraLight"},
      {5, 500, 0, "Medium"},
      {5, 600, 0, "SemiBold"},
      {5, 800, 0, "ExtraBold"},
      {2, 400, 0, "ExtraCondensed"},
      {4, 400, 0, "SemiCondensed"},
      {6, 400, 0, "SemiExpanded"},
      {8, 400, 0, "ExtraExpanded"},
      {9, 400, 2, "UltraExpanded Oblique"},
      // Index 0 of every table is one space, and it still counts as a word.
      {5, 0, 0, " "},
      {5, 99, 0, " "},
      {5, -50, 0, " "},
      {5, -99, 0, " "},
      {0, 400, 0, " "},
      {0, 700, 0, "  Bold"},
      {0, 0, 0, "   "},
      {0, 0, 1, "    Italic"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StyleOf(c), c.style) << "width " << c.width << " weight " << c.weight << " slant " << c.slant;
  }
}

// Values past a face's ranges count as the nearest value inside them (width
// 0..9, weight 0..1000, slant 0..2), whose words are those the tables give
// the whole of -99..1099.
TEST(FontToStyle, OutOfRangeValuesClampToNearestEntry) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const StyleCase cases[] = {
      {10, 400, 0, "UltraExpanded"},
      {kMax, 400, 0, "UltraExpanded"},
      {-1, 400, 0, " "},
      {kMin, 400, 0, " "},
      {5, 1100, 0, "ExtraBlack"},
      {5, 5000, 0, "ExtraBlack"},
      {5, kMax, 0, "ExtraBlack"},
      {5, -100, 0, " "},
      {5, kMin, 0, " "},
      {5, 400, 3, "Oblique"},
      {5, 400, kMax, "Oblique"},
      {5, 400, -1, "Regular"},
      {5, 400, kMin, "Regular"},
      {kMax, kMin, kMax, "UltraExpanded   Oblique"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StyleOf(c), c.style) << "width " << c.width << " weight " << c.weight << " slant " << c.slant;
  }
}

TEST(FontToStyle, FontNameDropsTheExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"NovaSerif-Bold.ttf", "NovaSerif-Bold"},
      {"Quill.TTC", "Quill"},
      {"a.b.otf", "a.b"},
      {".ttf", ""},
      {"NoDot", "NoDot"},
      {"", ""},
      {"dir.d\\name", "dir.d\\name"},
      {"dir.d/name", "dir.d/name"},
      {"trailing.", "trailing"},
  };
  for (const auto& [file, font_name] : cases) {
    EXPECT_EQ(FontToStyle("P", file, "F", 5, 400, 0).font_name, font_name) << file;
  }
}

struct FallbackCase {
  std::string family;
  std::string postscript;
  std::string style_bk;
};

TEST(FontToStyle, FallbackStyleTrimsFamilyCharactersDashesAndWhiteSpace) {
  const FallbackCase cases[] = {
      {"Nova Serif", "NovaSerif-Bold", "Bold"},
      {"Nova Serif", "NovaSerif-BoldMT", "BoldMT"},
      {"Nova Serif", "NovaSerifMT", "MT"},
      {"Nova Serif", "NovaSerif-Regular", "Regul"},
      {"Nova Serif", "NovaSerif", "Regular"},
      {"Quill Condensed", "QuillCondensed-Bold", "B"},
      {"Quill", "Quill -Bold", "-Bold"},
      {"", "Quill-Bold", "Quill-Bold"},
      {"Nova", "", "Regular"},
      {"", "", "Regular"},
      {"", "--Bold", "Bold"},
      {"", "-- Bold \t", "Bold"},
      {"", " -Bold", "-Bold"},
      // Only leading dashes go.
      {"", "Bold--", "Bold--"},
      // White space by the Unicode property: NO-BREAK SPACE and IDEOGRAPHIC SPACE.
      {"", "\xC2\xA0" "Bold\xE3\x80\x80", "Bold"},
      {"", "- ", "Regular"},
      // Multi-byte characters are matched as whole code points.
      {"思源", "思源黑体-Bold思", "黑体-Bold"},
      // A lone byte of a multi-byte sequence matches nothing, not even the
      // same byte in the family name.
      {"\xE6", "\xE6" "Bold", "\xE6" "Bold"},
      {"思", "\xE6" "Bold", "\xE6" "Bold"},
      {"Bo", "Bold\xFF", "ld\xFF"},
      // ASCII white space by the same property: tab to carriage return.
      {"", "\x0B" "Bold\r\n", "Bold"},
      {"Nova", "Nova\x1F" "Bold", "\x1F" "Bold"},
      {"Nova-", "Nova--Bold-", "Bold"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FontToStyle(c.postscript, "f.ttf", c.family, 5, 400, 0).style_bk, c.style_bk)
        << "family '" << c.family << "' postscript '" << c.postscript << "'";
  }
}

}  // namespace
}  // namespace fontloop
