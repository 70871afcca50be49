#include "fontengine.h"

#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

const std::string kFonts = FONTLOOP_TEST_FONTS_DIR;

using namespace engine_test;

TEST(FontEngine, ReadsEachFixtureFaceAsItsTablesSay) {
  struct Case {
    std::string file;
    FaceFacts facts;
  };
  const Case cases[] = {
      {"single.ttf", {"FixtureSans-Bold", "Fixture Sans", 700, 5, 0}},
      {"cff.otf", {"FixtureSerif-LightCondensedItalic", "Fixture Serif", 300, 3, 1}},
      // The family name: WWS, else typographic, else family; entry language.
      {"names_wws.ttf", {"Names-Regular", "WWS Family", 400, 5, 0}},
      {"names_wws_flag.ttf", {"Names-Regular", "Typographic", 400, 5, 0}},
      {"names_typographic.ttf", {"Names-Regular", "Typographic", 400, 5, 0}},
      {"names_us_english.ttf", {"Names-Regular", "American", 400, 5, 0}},
      {"names_english.ttf", {"Names-Regular", "British", 400, 5, 0}},
      {"names_mac.ttf", {"Names-Regular", "Café €", 400, 5, 0}},
      {"names_other_language.ttf", {"Names-Regular", "Schrift Äö", 400, 5, 0}},
      {"names_unicode.ttf", {"Names-Regular", "Ünicode 𝔘", 400, 5, 0}},
      // Weight, width and slant: OS/2 first, head without it, clamped.
      {"no_os2_bold_italic.ttf", {"HeadOnly-BoldItalic", "Head Only", 700, 5, 1}},
      {"no_os2_plain.ttf", {"HeadOnly-Regular", "Head Only", 400, 5, 0}},
      {"legacy_weight.ttf", {"Legacy-SemiBold", "Legacy", 600, 5, 0}},
      {"heavy_narrow.ttf", {"Heavy-Narrow", "Heavy", 1000, 1, 0}},
      {"light_wide.ttf", {"Light-Wide", "Light", 0, 9, 0}},
      {"italic_only.ttf", {"Slant-Italic", "Slant", 400, 5, 1}},
      {"italic_in_head_only.ttf", {"Slant-Upright", "Slant", 400, 5, 0}},
  };
  for (const auto& c : cases) {
    const auto faces = ReadAll(kFonts + "/" + c.file);
    ASSERT_EQ(faces.size(), 1u) << c.file;
    EXPECT_EQ(faces[0], c.facts) << c.file;
  }
}

TEST(FontEngine, ReadsEveryFaceOfACollection) {
  const std::vector<FaceFacts> expected = {
      {"FixtureMono-Regular", "Fixtüre Mono", 400, 5, 0},
      {"FixtureMono-Oblique", "Fixtüre Mono", 400, 5, 2},
      {"ZitiMono-BlackExpanded", "字体 Mono", 900, 7, 0},
  };
  EXPECT_EQ(ReadAll(kFonts + "/collection.ttc"), expected);
}

// Without any family entry the family is empty rather than missing, so the
// face is still listed; without a PostScript name the face cannot be named.
TEST(FontEngine, MissingNames) {
  const auto bytes = Slurp(kFonts + "/names_none.ttf");
  Set set(openFontSet(bytes.data(), bytes.size()));
  ASSERT_TRUE(set);
  Face face(getTypeface(set.get(), 0));
  ASSERT_TRUE(face);
  EXPECT_EQ(Take(getFontFamilyName(face.get())), "");
  EXPECT_EQ(Take(getFontPostscriptName(face.get())), "Names-Regular");

  const auto no_ps = Slurp(kFonts + "/names_no_postscript.ttf");
  Set set2(openFontSet(no_ps.data(), no_ps.size()));
  ASSERT_TRUE(set2);
  Face face2(getTypeface(set2.get(), 0));
  ASSERT_TRUE(face2);
  EXPECT_EQ(Take(getFontFamilyName(face2.get())), "No PostScript");
  EXPECT_EQ(Take(getFontPostscriptName(face2.get())), "<null>");
}

TEST(FontEngine, FaceIndexOutsideTheSetGivesNull) {
  const auto bytes = Slurp(kFonts + "/collection.ttc");
  Set set(openFontSet(bytes.data(), bytes.size()));
  ASSERT_TRUE(set);
  ASSERT_EQ(getTypefaceCount(set.get()), 3);
  EXPECT_EQ(getTypeface(set.get(), 3), nullptr);
  EXPECT_EQ(getTypeface(set.get(), UINT64_MAX), nullptr);
  EXPECT_EQ(getTypeface(set.get(), 0x10000), nullptr);
}

TEST(FontEngine, NullHandlesAreHarmless) {
  EXPECT_EQ(openFontSet(nullptr, 10), nullptr);
  const std::uint8_t byte = 0;
  EXPECT_EQ(openFontSet(&byte, 0), nullptr);
  EXPECT_EQ(getTypefaceCount(nullptr), 0);
  EXPECT_EQ(getTypeface(nullptr, 0), nullptr);
  EXPECT_EQ(getFontPostscriptName(nullptr), nullptr);
  EXPECT_EQ(getFontFamilyName(nullptr), nullptr);
  EXPECT_EQ(getFontWeight(nullptr), 400);
  EXPECT_EQ(getFontWidth(nullptr), 5);
  EXPECT_EQ(getFontItalic(nullptr), 0);
  freeString(nullptr);
  freeTypeface(nullptr);
  freeFontSet(nullptr);
}

// On installed fonts with plain ASCII names, the chosen family and the
// PostScript name agree with what FreeType itself reports.
TEST(FontEngine, AgreesWithFreeTypeOnInstalledFonts) {
  std::vector<std::string> files;
  for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) files.push_back(entry.path().string());
  }
  if (files.empty()) GTEST_SKIP() << "no DejaVu or Liberation fonts installed";

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const auto& file : files) {
    const auto bytes = Slurp(file);
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &ft), 0) << file;
    Set set(openFontSet(bytes.data(), bytes.size()));
    ASSERT_TRUE(set) << file;
    EXPECT_EQ(getTypefaceCount(set.get()), ft->num_faces) << file;
    Face face(getTypeface(set.get(), 0));
    ASSERT_TRUE(face) << file;
    EXPECT_EQ(Take(getFontFamilyName(face.get())), ft->family_name) << file;
    EXPECT_EQ(Take(getFontPostscriptName(face.get())), FT_Get_Postscript_Name(ft)) << file;
    const bool bold = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    EXPECT_EQ(getFontWeight(face.get()) >= 600, bold) << file;
    const bool italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    EXPECT_EQ(getFontItalic(face.get()) != 0, italic) << file;
    FT_Done_Face(ft);
  }
  FT_Done_FreeType(library);
}

// Each set has its own FreeType state, so sets may be used on many threads.
TEST(FontEngine, SetsOnDifferentThreads) {
  const auto bytes = Slurp(kFonts + "/collection.ttc");
  const auto expected = ReadAll(kFonts + "/collection.ttc");
  std::vector<std::vector<FaceFacts>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&bytes, &result] {
      for (int round = 0; round < 50; ++round) {
        Set set(openFontSet(bytes.data(), bytes.size()));
        if (!set) return;
        std::vector<FaceFacts> faces;
        for (int32_t i = 0; i < getTypefaceCount(set.get()); ++i) {
          Face face(getTypeface(set.get(), static_cast<uint64_t>(i)));
          if (!face) return;
          faces.push_back(FactsOf(face.get()));
        }
        result = std::move(faces);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
