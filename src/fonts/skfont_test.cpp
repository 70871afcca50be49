// The reader with the real engine on real fonts: fixtures built by
// engine/make_test_fonts.py (whose tables are known) and installed fonts.
#include "fonts/skfont.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/file.h"

namespace fontloop {
namespace {

const std::string kFonts = FONTLOOP_TEST_FONTS_DIR;

struct Expected {
  std::string family;
  std::string postscript;
  std::int64_t width;
  std::int64_t weight;
  std::int64_t slant;
  std::string style;
  std::string style_bk;
};

void ExpectRecord(FontFamilyMap& map, const std::string& path, const std::string& file_name,
                  const std::string& font_name, const Expected& e) {
  ASSERT_TRUE(map.contains(e.family)) << e.family;
  ASSERT_TRUE(map[e.family].contains(e.postscript)) << e.postscript;
  const FontInfoBk& r = map[e.family][e.postscript];
  EXPECT_EQ(r.PostScript, e.postscript);
  EXPECT_EQ(r.FileName, file_name);
  EXPECT_EQ(r.FontName, font_name);
  EXPECT_EQ(r.FamilyName, e.family);
  EXPECT_EQ(r.Stretch, FontStretch{e.width}) << e.postscript;
  EXPECT_EQ(r.Weight, FontWeight{e.weight}) << e.postscript;
  EXPECT_EQ(r.Slant, FontSlant{e.slant}) << e.postscript;
  EXPECT_EQ(r.Style, e.style);
  EXPECT_EQ(r.Path, path);
  EXPECT_EQ(r.StyleBk, e.style_bk);
}

std::size_t Records(const FontFamilyMap& map) {
  std::size_t n = 0;
  for (const auto& [family, faces] : map) n += faces.size();
  return n;
}

TEST(SkFontType, SingleTrueTypeFace) {
  FontFamilyMap map;
  const auto path = kFonts + "/single.ttf";
  ASSERT_TRUE(SkFontType(path, map));
  EXPECT_EQ(Records(map), 1u);
  ExpectRecord(map, path, "single.ttf", "single",
               {"Fixture Sans", "FixtureSans-Bold", 5, 700, 0, "Bold", "Bold"});
}

TEST(SkFontType, SingleCffFace) {
  FontFamilyMap map;
  const auto path = kFonts + "/cff.otf";
  ASSERT_TRUE(SkFontType(path, map));
  EXPECT_EQ(Records(map), 1u);
  ExpectRecord(map, path, "cff.otf", "cff",
               {"Fixture Serif", "FixtureSerif-LightCondensedItalic", 3, 300, 1, "Condensed Light Italic",
                "LightCondensedItalic"});
}

TEST(SkFontType, EveryFaceOfACollection) {
  FontFamilyMap map;
  const auto path = kFonts + "/collection.ttc";
  ASSERT_TRUE(SkFontType(path, map));
  EXPECT_EQ(Records(map), 3u);
  EXPECT_EQ(map.size(), 2u);
  // The fallback style trims by the family's characters: "ü" is one of
  // them, "u" is not.
  ExpectRecord(map, path, "collection.ttc", "collection",
               {"Fixtüre Mono", "FixtureMono-Regular", 5, 400, 0, "Regular", "ureMono-Regula"});
  ExpectRecord(map, path, "collection.ttc", "collection",
               {"Fixtüre Mono", "FixtureMono-Oblique", 5, 400, 2, "Oblique", "ureMono-Obliqu"});
  ExpectRecord(map, path, "collection.ttc", "collection",
               {"字体 Mono", "ZitiMono-BlackExpanded", 7, 900, 0, "Expanded Black", "ZitiMono-BlackExpanded"});
}

// Faces are filed in order and a broken one ends the file: the faces before
// it stay.
TEST(SkFontType, ABrokenMiddleFaceKeepsTheFaceBefore) {
  FontFamilyMap map;
  const auto path = kFonts + "/collection_broken_middle.ttc";
  const auto status = SkFontType(path, map);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "sk get font face return nil");
  EXPECT_EQ(Records(map), 1u);
  ExpectRecord(map, path, "collection_broken_middle.ttc", "collection_broken_middle",
               {"Fixtüre Mono", "FixtureMono-Regular", 5, 400, 0, "Regular", "ureMono-Regula"});
}

// 20,000 faces that are one face give its one record.
TEST(SkFontType, ACollectionOfOneFaceRepeated) {
  FontFamilyMap map;
  const auto path = kFonts + "/many_faces.ttc";
  ASSERT_TRUE(SkFontType(path, map));
  EXPECT_EQ(Records(map), 1u);
  ExpectRecord(map, path, "many_faces.ttc", "many_faces", {"Fixture Sans", "FixtureSans-Bold", 5, 700, 0, "Bold", "Bold"});
}

TEST(SkFontType, InstalledFonts) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-BoldOblique.ttf";
  const std::string liberation = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";
  if (!std::filesystem::exists(dejavu) || !std::filesystem::exists(liberation)) {
    GTEST_SKIP() << "needs Debian's fonts-dejavu-extra and fonts-liberation2";
  }
  FontFamilyMap map;
  ASSERT_TRUE(SkFontType(dejavu, map));
  ASSERT_TRUE(SkFontType(liberation, map));
  EXPECT_EQ(Records(map), 2u);
  // The typographic family (name 16) wins over the family (name 1).
  ExpectRecord(map, dejavu, "DejaVuSansCondensed-BoldOblique.ttf", "DejaVuSansCondensed-BoldOblique",
               {"DejaVu Sans", "DejaVuSansCondensed-BoldOblique", 4, 700, 1, "SemiCondensed Bold Italic",
                "Condensed-BoldObliq"});
  ExpectRecord(map, liberation, "LiberationSerif-Italic.ttf", "LiberationSerif-Italic",
               {"Liberation Serif", "LiberationSerif-Italic", 5, 400, 1, "Italic", "Italic"});
}

// Asked to tell whether the file's first block was in memory, a read gives
// the records it gives otherwise, for a single face and a collection alike.
TEST(SkFontType, ReadNotesLeaveTheRecordsAsTheyAre) {
  for (const std::string name : {"heavy_narrow.ttf", "collection.ttc"}) {
    const std::string path = kFonts + "/" + name;
    const auto file = File::OpenForRead(path);
    ASSERT_TRUE(file) << path;
    FaceRecords plain, noted;
    ASSERT_TRUE(SkFontType(*file, path, plain)) << path;
    ReadNotes notes;
    ASSERT_TRUE(SkFontType(*file, path, noted, FaceDetail::kRecord, &notes)) << path;
    EXPECT_FALSE(plain.empty());
    EXPECT_TRUE(plain == noted) << path;
  }
}

TEST(SkFontType, UnreadableBytesAreRefusedByTheEngine) {
  FontFamilyMap map;
  // The generator script is not a font.
  const auto status = SkFontType(std::string(FONTLOOP_ENGINE_DIR) + "/make_test_fonts.py", map);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "sk open font return nil");
  EXPECT_TRUE(map.empty());
}

// A file cut short after it was opened (`cp` over a font truncates it first)
// fails as a read that found less than the file held: an I/O error of the
// file, not bytes that are no font, and nothing of it is filed. The font's
// `name` table runs from inside the first block read to far past it, so the
// cut meets the first read, or the one after it.
TEST(SkFontType, AFileThatShrinksAfterItWasOpenedFailsItsRead) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("skfont_test." + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / "long_names.ttf";
  ASSERT_GT(fs::file_size(kFonts + "/long_names.ttf"), 16u * 1024);
  for (const std::uintmax_t kept : {std::uintmax_t{100}, std::uintmax_t{8 * 1024}}) {
    SCOPED_TRACE(kept);
    fs::copy_file(kFonts + "/long_names.ttf", path, fs::copy_options::overwrite_existing);
    const auto file = File::OpenForRead(path.string());
    ASSERT_TRUE(file);
    fs::resize_file(path, kept);
    FontFamilyMap map;
    const auto status = SkFontType(*file, path.string(), map);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, ErrorKind::kIo) << status.error().message;
    EXPECT_NE(status.error().message.find("shorter than it was"), std::string::npos) << status.error().message;
    EXPECT_TRUE(map.empty());
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fontloop
