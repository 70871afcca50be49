// The DirectWrite engine on the generated fixtures: each face's names and
// classes, collections, clamping, and the handles' lifetimes.
#include "fontengine.h"

#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// Checks what the C interface reports against the known names and classes of generated fonts, and
// how it answers bad input. Some tests go through ReadAll, which turns a file or buffer into one
// FaceFacts per face; those on a missing name and on bad indexes hold the handles themselves.
// There the bytes, set and face are declared in that order, so they are destroyed in reverse, as
// the interface asks.
const std::string kFonts = FONTLOOP_TEST_FONTS_DIR;

using namespace engine_test;

TEST(DirectWriteEngine, ReadsEachFixtureFace) {
  struct Case {
    std::string file;
    FaceFacts facts;
  };
  // Facts are listed as PostScript name, family, weight, width and slant.
  const Case cases[] = {
      {"single.ttf", {"FixtureSans-Bold", "Fixture Sans", 700, 5, 0}},
      {"cff.otf", {"FixtureSerif-LightCondensedItalic", "Fixture Serif", 300, 3, 1}},
      // The US-English entry first, else the first one.
      {"names_us_english.ttf", {"Names-Regular", "American", 400, 5, 0}},
      {"names_typographic.ttf", {"Names-Regular", "Typographic", 400, 5, 0}},
      {"legacy_weight.ttf", {"Legacy-SemiBold", "Legacy", 600, 5, 0}},
      {"italic_only.ttf", {"Slant-Italic", "Slant", 400, 5, 1}},
  };
  for (const auto& c : cases) {
    const auto faces = ReadAll(kFonts + "/" + c.file);
    // Ends the test on a wrong count, since faces[0] below needs an element.
    ASSERT_EQ(faces.size(), 1u) << c.file;
    EXPECT_EQ(faces[0], c.facts) << c.file;
  }
}

// Out-of-range classes in the font come back inside the engine's ranges.
TEST(DirectWriteEngine, ClassesStayInRange) {
  for (const char* file : {"heavy_narrow.ttf", "light_wide.ttf", "no_os2_plain.ttf", "no_os2_bold_italic.ttf"}) {
    const auto faces = ReadAll(kFonts + "/" + file);
    ASSERT_EQ(faces.size(), 1u) << file;
    EXPECT_GE(faces[0].weight, 0) << file;
    EXPECT_LE(faces[0].weight, 1000) << file;
    EXPECT_GE(faces[0].width, 1) << file;
    EXPECT_LE(faces[0].width, 9) << file;
    EXPECT_GE(faces[0].slant, 0) << file;
    EXPECT_LE(faces[0].slant, 2) << file;
  }
}

// Oblique is told apart from italic; non-ASCII names come out as UTF-8.
TEST(DirectWriteEngine, ReadsEveryFaceOfACollection) {
  // In index order, which the comparison depends on; it also fails on a missing or extra face.
  const std::vector<FaceFacts> expected = {
      {"FixtureMono-Regular", "Fixtüre Mono", 400, 5, 0},
      {"FixtureMono-Oblique", "Fixtüre Mono", 400, 5, 2},
      {"ZitiMono-BlackExpanded", "字体 Mono", 900, 7, 0},
  };
  EXPECT_EQ(ReadAll(kFonts + "/collection.ttc"), expected);
}

TEST(DirectWriteEngine, MissingPostScriptNameGivesNull) {
  const auto bytes = Slurp(kFonts + "/names_no_postscript.ttf");
  Set set(openFontSet(bytes.data(), bytes.size()));
  ASSERT_TRUE(set);
  Face face(getTypeface(set.get(), 0));
  ASSERT_TRUE(face);
  EXPECT_EQ(Take(getFontPostscriptName(face.get())), "<null>");
}

TEST(DirectWriteEngine, FaceIndexOutsideTheSetGivesNull) {
  const auto bytes = Slurp(kFonts + "/collection.ttc");
  Set set(openFontSet(bytes.data(), bytes.size()));
  ASSERT_TRUE(set);
  ASSERT_EQ(getTypefaceCount(set.get()), 3);
  // The valid indexes are 0..2, so 3 is the first one outside. UINT64_MAX has to be refused before
  // the index is narrowed to 32 bits for opening.
  EXPECT_EQ(getTypeface(set.get(), 3), nullptr);
  EXPECT_EQ(getTypeface(set.get(), UINT64_MAX), nullptr);
}

TEST(DirectWriteEngine, BytesThatAreNoFontGiveNull) {
  const std::string text(1000, 'a');
  EXPECT_EQ(openFontSet(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), nullptr);
}

TEST(DirectWriteEngine, NullHandlesAreHarmless) {
  EXPECT_EQ(openFontSet(nullptr, 10), nullptr);
  const std::uint8_t byte = 0;
  // The pointer is real here, so the zero length alone causes the refusal.
  EXPECT_EQ(openFontSet(&byte, 0), nullptr);
  EXPECT_EQ(getTypefaceCount(nullptr), 0);
  EXPECT_EQ(getTypeface(nullptr, 0), nullptr);
  EXPECT_EQ(getFontPostscriptName(nullptr), nullptr);
  EXPECT_EQ(getFontFamilyName(nullptr), nullptr);
  // Without a face the classes answer normal weight, normal width and upright, so these values
  // alone do not show a failure.
  EXPECT_EQ(getFontWeight(nullptr), 400);
  EXPECT_EQ(getFontWidth(nullptr), 5);
  EXPECT_EQ(getFontItalic(nullptr), 0);
  freeString(nullptr);
  freeTypeface(nullptr);
  freeFontSet(nullptr);
}

// Each set has a factory of its own, so sets may be used on many threads.
TEST(DirectWriteEngine, SetsOnDifferentThreads) {
  const auto bytes = Slurp(kFonts + "/collection.ttc");
  const auto expected = ReadAll(bytes);
  // Checked while no thread runs: a failed ASSERT returns from the test, and destroying a joinable
  // std::thread ends the process.
  ASSERT_EQ(expected.size(), 3u);
  // Sized before the threads start and not resized after, so the reference each thread holds to
  // its own element stays valid, and no two threads write to the same one.
  std::vector<std::vector<FaceFacts>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&bytes, &result] {
      for (int round = 0; round < 20; ++round) result = ReadAll(bytes);
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
