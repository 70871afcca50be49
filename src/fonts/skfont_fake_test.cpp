// The reader against a recording engine: what it calls, in which order, and
// what it releases on every path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fonts/fake_engine.h"
#include "fonts/skfont.h"

namespace fontloop {
namespace {

using fake_engine::FakeFace;
using fake_engine::Script;
using Calls = std::vector<std::string>;

// Takes the family first although the initializer names the PostScript name first: designated
// initializers must follow the order of the struct's fields. Whatever is not set here keeps
// FakeFace's own default.
FakeFace Face(std::string family, std::string postscript, std::int32_t weight = 400) {
  return FakeFace{.postscript = std::move(postscript), .family = std::move(family), .weight = weight};
}

// Each test scripts the engine with Play, writes a small file, reads it into map_ and compares the
// recorded calls. GoogleTest builds a new fixture object per test, so map_ starts empty every
// time.
class SkFontTypeFake : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    // Tests within one process reuse the name in turn, as TearDown removes the directory.
    dir_ = std::filesystem::temp_directory_path() / ("skfont_fake_test." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Runs even when an ASSERT has ended the test body early, so the balance of handles and names
    // is checked on the failure paths as well as on success.
    EXPECT_EQ(fake_engine::Outstanding(), 0) << "handles or names left unreleased";
    EXPECT_EQ(fake_engine::Misuse(), Calls{});
    std::filesystem::remove_all(dir_);
  }
  // The length of `content` shows up in the call log: the default of four bytes is why most tests
  // expect "openFontSource 4". The temporary stream closes at the end of its statement, so the
  // bytes are in the file before the path is returned.
  std::string Write(const std::string& name, const std::string& content = "font") {
    const auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Turns both outcomes into text, so one EXPECT_EQ covers success and failure, and a mismatch
  // prints the actual message.
  static std::string ErrorOf(const Status& status) { return status ? "<success>" : status.error().message; }

  std::filesystem::path dir_;
  FontFamilyMap map_;
};

TEST_F(SkFontTypeFake, OneFaceFilesACompleteRecord) {
  fake_engine::Play({.faces = {FakeFace{.postscript = "NovaSerif-BoldItalic",
                                        .family = "Nova Serif",
                                        .weight = 700,
                                        .width = 3,
                                        .slant = 1}}});
  const auto path = Write("NovaSerif-BoldItalic.ttf", "12345");
  ASSERT_EQ(ErrorOf(SkFontType(path, map_)), "<success>");

  // The whole order for one face: its source is asked for before the face is opened, both names
  // are fetched before the numbers, and release runs backwards, family before PostScript name,
  // then the face, then the set. The extra parentheses keep the commas inside the braces from
  // splitting the macro's arguments.
  EXPECT_EQ(fake_engine::Calls(), (Calls{
                                      "openFontSource 5",
                                      "getTypefaceCount",
                                      "getTypefaceSource 0",
                                      "getTypeface 0",
                                      "getFontPostscriptName F0",
                                      "getFontFamilyName F0",
                                      "getFontWeight F0",
                                      "getFontWidth F0",
                                      "getFontItalic F0",
                                      "freeString F0.family",
                                      "freeString F0.postscript",
                                      "freeTypeface F0",
                                      "freeFontSet S",
                                  }));
  // The sizes are checked before the lookups because operator[] inserts an empty entry for a
  // missing key, which would change the very count being tested.
  ASSERT_EQ(map_.size(), 1u);
  ASSERT_EQ(map_["Nova Serif"].size(), 1u);
  const FontInfoBk& r = map_["Nova Serif"]["NovaSerif-BoldItalic"];
  EXPECT_EQ(r.PostScript, "NovaSerif-BoldItalic");
  EXPECT_EQ(r.FileName, "NovaSerif-BoldItalic.ttf");
  EXPECT_EQ(r.FontName, "NovaSerif-BoldItalic");
  EXPECT_EQ(r.FamilyName, "Nova Serif");
  EXPECT_EQ(r.Stretch, FontStretch{3});
  EXPECT_EQ(r.Weight, FontWeight{700});
  EXPECT_EQ(r.Slant, FontSlant{1});
  // Width 3 gives "Condensed", weight 700 "Bold" and slant 1 "Italic", joined with spaces.
  EXPECT_EQ(r.Style, "Condensed Bold Italic");
  EXPECT_EQ(r.Path, path);
  // Comes from the PostScript name, not from the numbers: the leading "NovaSerif" consists of
  // characters of the family "Nova Serif" and goes, and so does the hyphen after it.
  EXPECT_EQ(r.StyleBk, "BoldItalic");
}

// Face 2 of 3 cannot be had: faces 0 and 1 stay filed, and everything goes
// back from the last face to the first, the set last.
TEST_F(SkFontTypeFake, FailedFaceReleasesEverythingInReverse) {
  // The empty third entry makes getTypeface 2 fail. The engine is then asked for the set's status,
  // which has to happen while the set is still open.
  fake_engine::Play({.count = 3, .faces = {Face("F", "F-A"), Face("F", "F-B"), std::nullopt}});
  EXPECT_EQ(ErrorOf(SkFontType(Write("three.ttc"), map_)), "sk get font face return nil");

  const Calls& calls = fake_engine::Calls();
  // Guards the iterator arithmetic below: with fewer than nine calls, end() - 9 would point before
  // the beginning.
  ASSERT_GE(calls.size(), 9u);
  EXPECT_EQ(Calls(calls.end() - 9, calls.end()), (Calls{
                                                     "getTypeface 2",
                                                     "getFontSetStatus",
                                                     "freeString F1.family",
                                                     "freeString F1.postscript",
                                                     "freeTypeface F1",
                                                     "freeString F0.family",
                                                     "freeString F0.postscript",
                                                     "freeTypeface F0",
                                                     "freeFontSet S",
                                                 }));
  // Nothing is released before the failure.
  for (auto it = calls.begin(); it != calls.end() - 7; ++it) EXPECT_NE(it->rfind("free", 0), 0u) << *it;
  ASSERT_EQ(map_.size(), 1u);
  EXPECT_EQ(map_["F"].size(), 2u);
  EXPECT_TRUE(map_["F"].contains("F-A"));
  EXPECT_TRUE(map_["F"].contains("F-B"));
}

TEST_F(SkFontTypeFake, NullPostScriptNameReleasesItsFaceAndAllBefore) {
  // Face 1 opens but has no PostScript name, so the face itself must be freed while there is no
  // string of its own to free. The error text is the same as for a missing family name; only the
  // calls tell the two cases apart.
  fake_engine::Play({.count = 2, .faces = {Face("F", "F-A"), FakeFace{.postscript = std::nullopt}}});
  EXPECT_EQ(ErrorOf(SkFontType(Write("two.ttc"), map_)), "sk get font family name return nil");
  const Calls& calls = fake_engine::Calls();
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(Calls(calls.end() - 6, calls.end()), (Calls{
                                                     "getFontPostscriptName F1",
                                                     "freeTypeface F1",
                                                     "freeString F0.family",
                                                     "freeString F0.postscript",
                                                     "freeTypeface F0",
                                                     "freeFontSet S",
                                                 }));
  EXPECT_EQ(map_["F"].size(), 1u);
}

TEST_F(SkFontTypeFake, NullFamilyNameReleasesItsPostScriptNameAndFace) {
  // Here the PostScript name has already been fetched when the family name fails, so it is freed
  // before its face. The weight, width and slant are not asked for.
  fake_engine::Play({.faces = {FakeFace{.family = std::nullopt}}});
  EXPECT_EQ(ErrorOf(SkFontType(Write("one.ttf"), map_)), "sk get font family name return nil");
  EXPECT_EQ(fake_engine::Calls(), (Calls{
                                      "openFontSource 4",
                                      "getTypefaceCount",
                                      "getTypefaceSource 0",
                                      "getTypeface 0",
                                      "getFontPostscriptName F0",
                                      "getFontFamilyName F0",
                                      "freeString F0.postscript",
                                      "freeTypeface F0",
                                      "freeFontSet S",
                                  }));
  EXPECT_TRUE(map_.empty());
}

// A face read from where an earlier face of the file was read is not read
// again, and the map ends as if it had been: its record goes back where a
// face between replaced it. A face of unknown source is always read.
TEST_F(SkFontTypeFake, AFaceReadFromWhereAnEarlierWasIsNotReadAgain) {
  const std::uint64_t unknown = UINT64_MAX;
  struct Case {
    const char* what;
    Script script;
    // The face indexes expected in the getTypeface calls, in order; a face that is skipped does
    // not appear.
    std::vector<std::uint64_t> faces_read;
    std::int64_t weight;  // of F-A at the end
  };
  // In the second case face 0 files weight 400, face 1 replaces it with 700, and face 2 shares
  // source 1 with face 0, so it is not opened but face 0's record is filed again: 400. In the
  // third case face 2 repeats face 1, so 700 stays.
  const Case cases[] = {
      {"one face named five times",
       {.count = 5, .faces = {Face("F", "F-A"), Face("F", "F-A"), Face("F", "F-A"), Face("F", "F-A"),
                              Face("F", "F-A")}, .sources = {9, 9, 9, 9, 9}},
       {0}, 400},
      {"a face between with the same names",
       {.count = 3, .faces = {Face("F", "F-A"), Face("F", "F-A", 700), Face("F", "F-A")}, .sources = {1, 2, 1}},
       {0, 1}, 400},
      {"the same names from two sources",
       {.count = 3, .faces = {Face("F", "F-A"), Face("F", "F-A", 700), Face("F", "F-A", 700)}, .sources = {1, 2, 2}},
       {0, 1}, 700},
      {"sources unknown",
       {.count = 2, .faces = {Face("F", "F-A"), Face("F", "F-A", 700)}, .sources = {unknown, unknown}},
       {0, 1}, 700},
  };
  for (const auto& c : cases) {
    // The cases share one fixture, so a record left by the case before could pass for one that
    // this case failed to file.
    map_.clear();
    fake_engine::Play(c.script);
    EXPECT_EQ(ErrorOf(SkFontType(Write("faces.ttc"), map_)), "<success>") << c.what;
    std::vector<std::uint64_t> read;
    for (const std::string& call : fake_engine::Calls()) {
      // The trailing space in the prefix keeps out getTypefaceCount and getTypefaceSource. The
      // prefix is 12 characters long, so substr(12) leaves just the index.
      if (call.starts_with("getTypeface ")) read.push_back(std::stoull(call.substr(12)));
    }
    EXPECT_EQ(read, c.faces_read) << c.what;
    ASSERT_EQ(map_["F"].size(), 1u) << c.what;
    EXPECT_EQ(map_["F"]["F-A"].Weight, FontWeight{c.weight}) << c.what;
    EXPECT_EQ(fake_engine::Outstanding(), 0) << c.what;
  }
}

TEST_F(SkFontTypeFake, EmptyFileCallsNoEngineFunction) {
  // Play is needed even with nothing to script: it starts a new call log, without which calls from
  // an earlier test in the same process would break the check for none.
  fake_engine::Play({});
  EXPECT_EQ(ErrorOf(SkFontType(Write("empty.ttf", ""), map_)), "empty font file");
  EXPECT_EQ(fake_engine::Calls(), Calls{});
  EXPECT_TRUE(map_.empty());
}

TEST_F(SkFontTypeFake, UnreadableFileGivesThePlatformError) {
  fake_engine::Play({});
  const auto path = (dir_ / "missing.ttf").string();
  EXPECT_EQ(ErrorOf(SkFontType(path, map_)), "open " + path + ": No such file or directory");
  EXPECT_EQ(fake_engine::Calls(), Calls{});
}

TEST_F(SkFontTypeFake, FailedOpenReleasesNothing) {
  // A failed open yields no set, so there is nothing to free, and the single open call is the
  // whole log.
  fake_engine::Play({.open_fails = true});
  EXPECT_EQ(ErrorOf(SkFontType(Write("bad.ttf"), map_)), "sk open font return nil");
  EXPECT_EQ(fake_engine::Calls(), Calls{"openFontSource 4"});
  EXPECT_TRUE(map_.empty());
}

TEST_F(SkFontTypeFake, ZeroCountStillReleasesTheSet) {
  // The count is an error, but the set was opened before it was asked for and must still be freed.
  fake_engine::Play({.count = 0});
  EXPECT_EQ(ErrorOf(SkFontType(Write("none.ttf"), map_)), "sk get font count return 0");
  EXPECT_EQ(fake_engine::Calls(), (Calls{"openFontSource 4", "getTypefaceCount", "freeFontSet S"}));
}

TEST_F(SkFontTypeFake, NegativeCountVisitsNoFaceAndSucceeds) {
  // Only a count of exactly zero is an error. With -1 the reader goes on, finds no index to visit
  // and reports success with nothing filed.
  fake_engine::Play({.count = -1});
  EXPECT_EQ(ErrorOf(SkFontType(Write("neg.ttf"), map_)), "<success>");
  EXPECT_EQ(fake_engine::Calls(), (Calls{"openFontSource 4", "getTypefaceCount", "freeFontSet S"}));
  EXPECT_TRUE(map_.empty());
}

// The later of two faces with equal family and PostScript names stays, within
// one collection and across files; equal PostScript names in different
// families are two entries.
TEST_F(SkFontTypeFake, LaterFaceReplacesEqualNames) {
  fake_engine::Play({.count = 3, .faces = {Face("F", "P", 100), Face("F", "P", 200), Face("G", "P", 300)}});
  ASSERT_EQ(ErrorOf(SkFontType(Write("a.ttc"), map_)), "<success>");
  ASSERT_EQ(map_.size(), 2u);
  ASSERT_EQ(map_["F"].size(), 1u);
  EXPECT_EQ(map_["F"]["P"].Weight, FontWeight{200});
  EXPECT_EQ(map_["G"]["P"].Weight, FontWeight{300});

  // map_ is deliberately not cleared: the face from b.ttf must replace the one from a.ttc, and the
  // path and file name checked below show that the whole record changes, not just the weight.
  fake_engine::Play({.faces = {Face("F", "P", 900)}});
  const auto second = Write("b.ttf");
  ASSERT_EQ(ErrorOf(SkFontType(second, map_)), "<success>");
  ASSERT_EQ(map_["F"].size(), 1u);
  EXPECT_EQ(map_["F"]["P"].Weight, FontWeight{900});
  EXPECT_EQ(map_["F"]["P"].Path, second);
  EXPECT_EQ(map_["F"]["P"].FileName, "b.ttf");
}

// Names are the engine's bytes: empty is a key like any other, and bytes that
// are not UTF-8 pass unchanged.
TEST_F(SkFontTypeFake, NamesKeepTheEngineBytes) {
  // \xFF never occurs in UTF-8, and \xC3 opens a sequence that is not finished. A hex escape takes
  // in every hex digit that follows, so a letter from a to f placed right after one would change
  // the byte.
  const std::string odd_family = "Fam\xFF\xC3";
  const std::string odd_postscript = "Fam\xFF-\xE6\x97";
  fake_engine::Play({.count = 2, .faces = {Face("", ""), Face(odd_family, odd_postscript)}});
  ASSERT_EQ(ErrorOf(SkFontType(Write("odd.ttc"), map_)), "<success>");
  ASSERT_EQ(map_[""].size(), 1u);
  // An empty PostScript name leaves no text for a style, and "Regular" takes its place.
  EXPECT_EQ(map_[""][""].StyleBk, "Regular");
  const FontInfoBk& odd = map_[odd_family][odd_postscript];
  EXPECT_EQ(odd.FamilyName, odd_family);
  EXPECT_EQ(odd.PostScript, odd_postscript);
  // F, a and m are trimmed from the front, but \xFF stays although the family holds that byte too,
  // and the hyphen stays because it is no longer in front.
  EXPECT_EQ(odd.StyleBk, "\xFF-\xE6\x97");
}

// The file name is what follows the last slash or backslash; the path stays whole.
TEST_F(SkFontTypeFake, FileNameFollowsTheLastSeparator) {
  fake_engine::Play({.faces = {Face("F", "P")}});
  // Write does not create directories, so the subdirectory must exist first.
  std::filesystem::create_directories(dir_ / "sub");
  const auto path = Write("sub/Quill.TTC");
  ASSERT_EQ(ErrorOf(SkFontType(path, map_)), "<success>");
  const FontInfoBk& r = map_["F"]["P"];
  EXPECT_EQ(r.FileName, "Quill.TTC");
  // The extension is dropped whatever its case.
  EXPECT_EQ(r.FontName, "Quill");
  EXPECT_EQ(r.Path, path);
}

// Engine values are widened with their sign; values outside the name tables
// still give a complete record.
TEST_F(SkFontTypeFake, ValuesOutsideTheTablesStillFileARecord) {
  fake_engine::Play({.faces = {FakeFace{.weight = -5000, .width = 42, .slant = -7}}});
  ASSERT_EQ(ErrorOf(SkFontType(Write("odd.ttf"), map_)), "<success>");
  const FontInfoBk& r = map_["Fake"]["Fake-Regular"];
  // A widening without the sign would give 4294962296 instead of -5000.
  EXPECT_EQ(r.Weight, FontWeight{-5000});
  EXPECT_EQ(r.Stretch, FontStretch{42});
  EXPECT_EQ(r.Slant, FontSlant{-7});
  // Width 42 takes the widest name. Weight -5000 and slant -7 have no name and add empty text,
  // which leaves the two joining spaces at the end.
  EXPECT_EQ(r.Style, "UltraExpanded  ");
}

}  // namespace
}  // namespace fontloop
