// The engine on the generated fixtures, whose tables are known: each face's
// names and classes, collections, the faces no engine describes, and the
// handles' lifetimes. Every answer here is the same on every platform.
#include "fontengine.h"

#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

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
      // The family: WWS (21) unless fsSelection bit 8, then typographic (16),
      // then family (1); the subfamily never joins it.
      {"names_wws.ttf", {"Names-Regular", "WWS Family", 400, 5, 0}},
      {"names_wws_flag.ttf", {"Names-Regular", "Typographic", 400, 5, 0}},
      {"names_typographic.ttf", {"Names-Regular", "Typographic", 400, 5, 0}},
      {"names_family_only.ttf", {"Foo-Light", "Foo Light", 300, 5, 0}},
      {"names_typographic_subfamily.ttf", {"Bar-DisplayBold", "Bar", 700, 5, 0}},
      // The entry: Windows US English, other Windows English, Mac Roman
      // English, then the first other one in the table's order.
      {"names_us_english.ttf", {"Names-Regular", "American", 400, 5, 0}},
      {"names_english.ttf", {"Names-Regular", "British", 400, 5, 0}},
      {"names_german_british.ttf", {"Names-Regular", "British", 400, 5, 0}},
      // An empty entry is passed over: for the next of its rank, then of the next.
      {"names_empty_first.ttf", {"Names-Regular", "Later", 400, 5, 0}},
      {"names_empty_rank.ttf", {"Names-Regular", "British", 400, 5, 0}},
      {"names_mac.ttf", {"Names-Regular", "Café €", 400, 5, 0}},
      {"names_other_language.ttf", {"Names-Regular", "Ünicode", 400, 5, 0}},
      {"names_unicode.ttf", {"Names-Regular", "Ünicode 𝔘", 400, 5, 0}},
      // PostScript names as written.
      {"postscript_space.ttf", {"Foo Bar", "Foo", 400, 5, 0}},
      {"postscript_non_ascii.ttf", {"Föo-Bold", "Foo", 400, 5, 0}},
      {"postscript_brackets.ttf", {"Br[1]", "Foo", 400, 5, 0}},
      // An empty entry is still a name; one in an encoding not read here
      // gives its ASCII.
      {"postscript_empty.ttf", {"", "Foo", 400, 5, 0}},
      {"postscript_mac_japanese.ttf", {"Jp-Regular", "Foo", 400, 5, 0}},
      {"postscript_mac_japanese_kana.ttf", {"Jp\uFFFD\uFFFD-R", "Foo", 400, 5, 0}},
      // No style named anywhere: the other names still describe the face.
      {"no_style_1_6.ttf", {"NoStyle-A", "No Style", 400, 5, 0}},
      {"no_style_1_6_3.ttf", {"NoStyle-B", "No Style", 400, 5, 0}},
      {"no_style_1_6_4.ttf", {"NoStyle-C", "No Style", 400, 5, 0}},
      {"no_style_1_6_5.ttf", {"NoStyle-D", "No Style", 400, 5, 0}},
      {"no_style_1_6_16.ttf", {"NoStyle-E", "No Style Typo", 400, 5, 0}},
      {"no_style_16_6.ttf", {"NoStyle-F", "Typo Only", 400, 5, 0}},
      {"no_style_21_6.ttf", {"NoStyle-G", "WWS Only", 400, 5, 0}},
      {"no_style_empty_2.ttf", {"NoStyle-I", "Empty Style", 400, 5, 0}},
      {"no_style_empty_17.ttf", {"NoStyle-J", "Typo", 400, 5, 0}},
      {"no_style_21_22_empty.ttf", {"NoStyle-K", "WWS Family", 400, 5, 0}},
      {"no_style_mac_1_6.ttf", {"MacOnly", "Mac Only", 400, 5, 0}},
      // Apple's TrueType tag, and a name count past the table's end.
      {"true_tag.ttf", {"TrueTag-Regular", "True Tag", 400, 5, 0}},
      {"name_count_past_end.ttf", {"CountPastEnd-Regular", "Count Past End", 400, 5, 0}},
      // Weight and width from OS/2, clamped; class 0 is normal width.
      {"legacy_weight.ttf", {"Legacy-SemiBold", "Legacy", 600, 5, 0}},
      {"heavy_narrow.ttf", {"Heavy-Narrow", "Heavy", 1000, 5, 0}},
      {"light_wide.ttf", {"Light-Wide", "Light", 0, 9, 0}},
      {"unset_width_black.ttf", {"Unset-Black", "Unset", 1000, 5, 0}},
      // Slant: oblique only by bit 9 from OS/2 version 4 on, else the italic bit.
      {"italic_only.ttf", {"Slant-Italic", "Slant", 400, 5, 1}},
      {"italic_named_oblique.ttf", {"Slant-Oblique", "Slant", 400, 5, 1}},
      {"oblique_bit_version3.ttf", {"Slant-Version3", "Slant", 400, 5, 0}},
      {"italic_in_head_only.ttf", {"Slant-Upright", "Slant", 400, 5, 0}},
      // Without OS/2: head.macStyle's bold and italic, width 5.
      {"no_os2_bold_italic.ttf", {"HeadOnly-BoldItalic", "Head Only", 700, 5, 1}},
      {"no_os2_plain.ttf", {"HeadOnly-Regular", "Head Only", 400, 5, 0}},
      {"no_os2_condensed.ttf", {"HeadOnly-Condensed", "Head Only", 400, 5, 0}},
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

// 20,000 faces in 0.8 MB, all one small font: each of them is listed.
TEST(FontEngine, ReadsEveryFaceOfAHugeCollection) {
  const auto faces = ReadAll(kFonts + "/many_faces.ttc");
  ASSERT_EQ(faces.size(), 20000u);
  const FaceFacts expected{"FixtureSans-Bold", "Fixture Sans", 700, 5, 0};
  for (std::size_t i = 0; i < faces.size(); ++i) ASSERT_EQ(faces[i], expected) << "face " << i;
}

// Faces whose directories differ but point at tables an earlier face read
// are described from those tables, each as its own tables say: a face that
// shares the names but not the OS/2 gets its own weight, width and slant.
TEST(FontEngine, FacesOfTheirOwnDirectoriesOverSharedTables) {
  const FaceFacts single{"FixtureSans-Bold", "Fixture Sans", 700, 5, 0};
  const FaceFacts cff{"FixtureSerif-LightCondensedItalic", "Fixture Serif", 300, 3, 1};
  const FaceFacts mixed{"FixtureSans-Bold", "Fixture Sans", 300, 3, 1};
  EXPECT_EQ(ReadAll(kFonts + "/own_directories.ttc"), (std::vector<FaceFacts>{single, cff, single, mixed, single}));
}

// Faces whose directories differ but point at one large name table: the
// first are read, and once the file has read as many name bytes as its size
// allows, the rest are not.
TEST(FontEngine, AFileReadsNoMoreNamesThanItsSizeAllows) {
  const auto bytes = Slurp(kFonts + "/names_past_budget.ttc");
  Set set(openFontSet(bytes.data(), bytes.size()));
  ASSERT_TRUE(set);
  ASSERT_EQ(getTypefaceCount(set.get()), 400);
  std::uint64_t read = 0;
  while (read < 400) {
    Face face(getTypeface(set.get(), read));
    if (!face) break;
    EXPECT_EQ(Take(getFontPostscriptName(face.get())), "Long-Regular");
    ++read;
  }
  EXPECT_GE(read, 100u) << "a file's own faces are read";
  EXPECT_LT(read, 400u) << "not past what its size allows";
  for (std::uint64_t index = read; index < 400; ++index) {
    EXPECT_EQ(getTypeface(set.get(), index), nullptr) << "face " << index;
  }
}

// A face without a family or a PostScript name, or with a head shorter than
// its 54 bytes, is not listed on any platform: the set opens and counts it,
// the face itself is null.
TEST(FontEngine, FacesThatAreNotListedAreNotDescribed) {
  for (const char* file : {"names_none.ttf", "names_empty.ttf", "names_no_postscript.ttf", "no_style_1_only.ttf",
                           "no_style_6_only.ttf", "short_head.ttf", "short_head_no_os2.ttf"}) {
    const auto bytes = Slurp(kFonts + "/" + file);
    Set set(openFontSet(bytes.data(), bytes.size()));
    ASSERT_TRUE(set) << file;
    EXPECT_EQ(getTypefaceCount(set.get()), 1) << file;
    EXPECT_EQ(getTypeface(set.get(), 0), nullptr) << file;
  }
}

// A broken face of a collection is null; the faces around it are read.
TEST(FontEngine, ABrokenFaceCostsOnlyItself) {
  const auto bytes = Slurp(kFonts + "/collection_broken_middle.ttc");
  Set set(openFontSet(bytes.data(), bytes.size()));
  ASSERT_TRUE(set);
  ASSERT_EQ(getTypefaceCount(set.get()), 3);
  Face first(getTypeface(set.get(), 0));
  ASSERT_TRUE(first);
  EXPECT_EQ(FactsOf(first.get()), (FaceFacts{"FixtureMono-Regular", "Fixtüre Mono", 400, 5, 0}));
  EXPECT_EQ(getTypeface(set.get(), 1), nullptr);
  EXPECT_EQ(getTypefaceSource(set.get(), 1), UINT64_MAX);
  Face last(getTypeface(set.get(), 2));
  ASSERT_TRUE(last);
  EXPECT_EQ(Take(getFontPostscriptName(last.get())), "ZitiMono-BlackExpanded");
}

// Faces read from one table directory share their source; others do not.
TEST(FontEngine, FacesOfOneDirectoryShareTheirSource) {
  const auto many = Slurp(kFonts + "/many_faces.ttc");
  Set repeated(openFontSet(many.data(), many.size()));
  ASSERT_TRUE(repeated);
  const std::uint64_t first = getTypefaceSource(repeated.get(), 0);
  EXPECT_NE(first, UINT64_MAX);
  EXPECT_EQ(getTypefaceSource(repeated.get(), 19999), first);
  EXPECT_EQ(getTypefaceSource(repeated.get(), 20000), UINT64_MAX);

  const auto three = Slurp(kFonts + "/collection.ttc");
  Set distinct(openFontSet(three.data(), three.size()));
  ASSERT_TRUE(distinct);
  EXPECT_NE(getTypefaceSource(distinct.get(), 0), getTypefaceSource(distinct.get(), 1));
  EXPECT_NE(getTypefaceSource(distinct.get(), 1), getTypefaceSource(distinct.get(), 2));
  EXPECT_EQ(getTypefaceSource(nullptr, 0), UINT64_MAX);
}

TEST(FontEngine, FaceIndexOutsideTheSetGivesNull) {
  const auto bytes = Slurp(kFonts + "/collection.ttc");
  Set set(openFontSet(bytes.data(), bytes.size()));
  ASSERT_TRUE(set);
  ASSERT_EQ(getTypefaceCount(set.get()), 3);
  EXPECT_EQ(getTypeface(set.get(), 3), nullptr);
  EXPECT_EQ(getTypeface(set.get(), 0x100000000), nullptr);
  EXPECT_EQ(getTypeface(set.get(), UINT64_MAX), nullptr);
}

// Only sfnt data opens: font formats that are not TrueType or OpenType, even
// ones that FreeType reads, are refused on every platform.
TEST(FontEngine, BytesThatAreNoSfntFontGiveNull) {
  const auto single = Slurp(kFonts + "/single.ttf");
  const std::vector<std::vector<std::uint8_t>> cases = {
      Bytes(std::string(1000, 'a')),
      Bytes(kBdfFont),
      BareCff(Slurp(kFonts + "/cff.otf")),
      Bytes("wOFF" + std::string(100, '\0')),
      // A collection of no faces, and one whose only face lies past the end.
      Bytes(std::string("ttcf\0\1\0\0\0\0\0\0", 12)),
      Bytes(std::string("ttcf\0\1\0\0\0\0\0\1\0\1\0\0", 16)),
      // A font whose table directory is cut short.
      std::vector<std::uint8_t>(single.begin(), single.begin() + 40),
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_FALSE(cases[i].empty()) << i;
    EXPECT_EQ(openFontSet(cases[i].data(), cases[i].size()), nullptr) << "case " << i;
  }
}

// A set is at most 4 GiB less one byte on every platform: a length past
// that is refused before any byte is read (the buffer here is the font's
// own; the engine must not read past it on the length's word).
TEST(FontEngine, ALengthPastFourGibibytesIsRefused) {
  const auto single = Slurp(kFonts + "/single.ttf");
  ASSERT_FALSE(single.empty());
  EXPECT_EQ(openFontSet(single.data(), std::uint64_t{1} << 32), nullptr);
  EXPECT_EQ(openFontSet(single.data(), UINT64_MAX), nullptr);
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

// Each set has engine state of its own, so sets may be used on many threads.
TEST(FontEngine, SetsOnDifferentThreads) {
  const auto bytes = Slurp(kFonts + "/collection.ttc");
  const auto expected = ReadAll(bytes);
  ASSERT_EQ(expected.size(), 3u);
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
