// The engine read through a source of byte ranges (openFontSource): the same
// answers as from the bytes in memory, only the ranges a face needs read,
// every one inside the file, and a source's failure told apart from bytes
// that are no font.
#include "fontengine.h"

#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kFonts = FONTLOOP_TEST_FONTS_DIR;

using namespace engine_test;

// A file in memory read through a source: counts what is read, checks that
// it lies inside the file, and answers `failure` from read number `fail_at`.
struct Recorded {
  std::vector<std::uint8_t> bytes;
  std::uint64_t read_bytes = 0;
  int reads = 0;
  int outside = 0;
  int fail_at = 1 << 30;
  std::int32_t failure = FONTENGINE_READ_FAILED;

  FontSource Source() { return FontSource{this, bytes.size(), &Read}; }

  static int32_t Read(void* context, uint64_t offset, uint8_t* into, uint64_t length) {
    auto& self = *static_cast<Recorded*>(context);
    if (offset > self.bytes.size() || length > self.bytes.size() - offset) {
      ++self.outside;
      return FONTENGINE_READ_FAILED;
    }
    if (++self.reads >= self.fail_at) return self.failure;
    self.read_bytes += length;
    std::memcpy(into, self.bytes.data() + offset, length);
    return FONTENGINE_OK;
  }
};

std::vector<FaceFacts> ReadAllFrom(Recorded& file) {
  const FontSource source = file.Source();
  FontSetPtr opened = nullptr;
  if (openFontSource(&source, &opened) != FONTENGINE_OK) return {};
  Set set(opened);
  std::vector<FaceFacts> faces;
  for (std::int32_t i = 0; i < getTypefaceCount(set.get()); ++i) {
    Face face(getTypeface(set.get(), static_cast<std::uint64_t>(i)));
    if (!face) return {};
    faces.push_back(FactsOf(face.get()));
  }
  return faces;
}

// Every fixture and installed DejaVu font gives through a source what it
// gives from memory, reading nothing outside the file.
TEST(FontSourceEngine, AnswersAsTheBytesInMemoryDo) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kFonts)) files.push_back(entry.path().string());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/fonts/truetype/dejavu", ec)) {
    files.push_back(entry.path().string());
  }
  int compared = 0;
  for (const auto& path : files) {
    Recorded file{Slurp(path)};
    if (file.bytes.empty()) continue;
    EXPECT_EQ(ReadAllFrom(file), ReadAll(file.bytes)) << path;
    EXPECT_EQ(file.outside, 0) << path;
    ++compared;
  }
  EXPECT_GT(compared, 50);
}

// A large font is described from a few ranges of it, not read whole.
TEST(FontSourceEngine, ReadsOnlyWhatDescribesTheFaces) {
  Recorded file{Slurp("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")};
  if (file.bytes.empty()) GTEST_SKIP() << "DejaVuSans.ttf not installed";
  ASSERT_EQ(ReadAllFrom(file).size(), 1u);
  EXPECT_LT(file.read_bytes, 64u * 1024) << "of " << file.bytes.size();
  EXPECT_LE(file.reads, 4);

  // A collection of 20,000 faces that are one face: its offsets are read a
  // page at a time, not one read a face.
  Recorded many{Slurp(kFonts + "/many_faces.ttc")};
  const FontSource source = many.Source();
  FontSetPtr opened = nullptr;
  ASSERT_EQ(openFontSource(&source, &opened), FONTENGINE_OK);
  Set set(opened);
  for (std::uint64_t i = 0; i < 20000; ++i) ASSERT_NE(getTypefaceSource(set.get(), i), UINT64_MAX) << i;
  EXPECT_LE(many.reads, 40);
}

// What a source that fails gives, against bytes that are no font.
TEST(FontSourceEngine, TellsAFailedReadFromBytesThatAreNoFont) {
  const auto collection = Slurp(kFonts + "/collection.ttc");
  ASSERT_FALSE(collection.empty());
  for (const std::int32_t failure : {FONTENGINE_READ_FAILED, FONTENGINE_NO_MEMORY}) {
    // At the first read: the set does not open.
    Recorded first{collection, 0, 0, 0, 1, failure};
    const FontSource source = first.Source();
    FontSetPtr set = nullptr;
    EXPECT_EQ(openFontSource(&source, &set), failure);
    EXPECT_EQ(set, nullptr);
  }
  // Past the first block: the set opens, and the face whose name table
  // (far into the file) cannot be read is null for that reason.
  Recorded later{Slurp("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")};
  FontSetPtr opened = nullptr;
  if (!later.bytes.empty()) {
    const FontSource source = later.Source();
    ASSERT_EQ(openFontSource(&source, &opened), FONTENGINE_OK);
    Set set(opened);
    later.fail_at = later.reads + 1;
    EXPECT_EQ(getTypeface(set.get(), 0), nullptr);
    EXPECT_EQ(getFontSetStatus(set.get()), FONTENGINE_READ_FAILED);
    // Once the source answers again, so does the set.
    later.fail_at = 1 << 30;
    Face face(getTypeface(set.get(), 0));
    EXPECT_TRUE(face);
    EXPECT_EQ(getFontSetStatus(set.get()), FONTENGINE_OK);
  }

  // Bytes that are no font, a face that is not listed, an index outside.
  Recorded text{Bytes(std::string(1000, 'a'))};
  const FontSource text_source = text.Source();
  FontSetPtr none = nullptr;
  EXPECT_EQ(openFontSource(&text_source, &none), FONTENGINE_NOT_A_FONT);
  Recorded unlisted{Slurp(kFonts + "/names_none.ttf")};
  const FontSource unlisted_source = unlisted.Source();
  ASSERT_EQ(openFontSource(&unlisted_source, &opened), FONTENGINE_OK);
  Set unlisted_set(opened);
  EXPECT_EQ(getTypeface(unlisted_set.get(), 0), nullptr);
  EXPECT_EQ(getFontSetStatus(unlisted_set.get()), FONTENGINE_NOT_A_FONT);
  EXPECT_EQ(getTypeface(unlisted_set.get(), 1), nullptr);
  EXPECT_EQ(getFontSetStatus(unlisted_set.get()), FONTENGINE_NOT_A_FONT);
  EXPECT_EQ(getFontSetStatus(nullptr), FONTENGINE_NOT_A_FONT);
}

// Sizes no sfnt offset reaches, and empty sources, are no font, and nothing
// of them is read.
TEST(FontSourceEngine, ASizePastFourGibibytesIsNotRead) {
  Recorded file{Slurp(kFonts + "/single.ttf")};
  for (const std::uint64_t size : {std::uint64_t{1} << 32, UINT64_MAX, std::uint64_t{0}}) {
    FontSource source = file.Source();
    source.size = size;
    FontSetPtr set = nullptr;
    EXPECT_EQ(openFontSource(&source, &set), FONTENGINE_NOT_A_FONT) << size;
  }
  EXPECT_EQ(file.reads, 0);
  FontSetPtr set = nullptr;
  EXPECT_EQ(openFontSource(nullptr, &set), FONTENGINE_NOT_A_FONT);
  const FontSource source = file.Source();
  EXPECT_EQ(openFontSource(&source, nullptr), FONTENGINE_NOT_A_FONT);
}

}  // namespace
