// The FreeType engine beside FreeType itself: where both read a font they
// agree, and what FreeType reads beyond sfnt data the engine refuses.
#include "fontengine.h"

#include "engine_test_support.h"
#include "face_facts.h"
#include "rules_test_support.h"
#include "standalone_face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

const std::string kFonts = FONTLOOP_TEST_FONTS_DIR;

using namespace engine_test;

class FreeType : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library_), 0); }
  void TearDown() override { FT_Done_FreeType(library_); }
  FT_Library library_ = nullptr;
};

// On installed fonts with plain ASCII names, the chosen family and the
// PostScript name agree with what FreeType itself reports.
TEST_F(FreeType, AgreesOnInstalledFonts) {
  std::vector<std::string> files;
  for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) files.push_back(entry.path().string());
  }
  if (files.empty()) GTEST_SKIP() << "no DejaVu or Liberation fonts installed";

  for (const auto& file : files) {
    const auto bytes = Slurp(file);
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &ft), 0) << file;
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
}

// A face shown alone, as DirectWrite is shown it, is a well-formed font:
// FreeType opens every fixture face the shared rules describe that way too.
TEST_F(FreeType, OpensEveryDescribedFaceShownAlone) {
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kFonts)) {
    if (entry.path().extension() == ".stamp" || entry.path().filename() == "stamp") continue;
    const auto bytes = Slurp(entry.path().string());
    fontengine::InMemory memory(bytes);
    const auto file = memory.Open();
    if (!file) continue;
    const std::uint32_t faces = std::min<std::uint32_t>(file->face_count(), 4);
    for (std::uint32_t i = 0; i < faces; ++i) {
      const auto face = memory.FaceAt(*file, i);
      if (!face || !memory.Describe(*face)) continue;
      const auto view = fontengine::StandaloneFace::Of(*face, bytes);
      ASSERT_TRUE(view) << entry.path();
      std::vector<std::uint8_t> flat(static_cast<std::size_t>(view->size()));
      ASSERT_TRUE(view->CopyTo(0, flat));
      FT_Face ft = nullptr;
      EXPECT_EQ(FT_New_Memory_Face(library_, flat.data(), static_cast<FT_Long>(flat.size()), 0, &ft), 0)
          << entry.path() << " face " << i;
      if (ft != nullptr) FT_Done_Face(ft);
      ++opened;
    }
  }
  EXPECT_GT(opened, 40);
}

// Without the tables the rules ask for to open a face, FreeType does not
// open it either.
TEST_F(FreeType, RefusesWhatTheRulesRefuseForWantOfTables) {
  struct Case {
    const char* file;
    const char* tag;
  };
  const Case cases[] = {{"single.ttf", "hhea"}, {"single.ttf", "hmtx"}, {"single.ttf", "loca"},
                        {"cff.otf", "hhea"},    {"cff.otf", "hmtx"},    {"cff.otf", "CFF "}};
  for (const auto& c : cases) {
    auto bytes = Slurp(kFonts + "/" + c.file);
    const std::size_t tables = (std::size_t{bytes[4]} << 8) | bytes[5];
    for (std::size_t t = 0; t < tables; ++t) {
      if (std::equal(c.tag, c.tag + 4, bytes.begin() + static_cast<std::ptrdiff_t>(12 + 16 * t))) bytes[12 + 16 * t] = 'z';
    }
    EXPECT_TRUE(ReadAll(bytes).empty()) << c.file << " without " << c.tag;
    FT_Face ft = nullptr;
    EXPECT_NE(FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &ft), 0)
        << c.file << " without " << c.tag;
    if (ft != nullptr) FT_Done_Face(ft);
  }
}

// FreeType opens these, so the engine's refusal is its own.
TEST_F(FreeType, OpensFormatsTheEngineRefuses) {
  const std::vector<std::vector<std::uint8_t>> cases = {Bytes(kBdfFont), BareCff(Slurp(kFonts + "/cff.otf"))};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library_, cases[i].data(), static_cast<FT_Long>(cases[i].size()), 0, &ft), 0) << i;
    FT_Done_Face(ft);
    EXPECT_EQ(openFontSet(cases[i].data(), cases[i].size()), nullptr) << i;
  }
}

}  // namespace
