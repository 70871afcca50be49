// Malformed and hostile bytes: the engine answers with nulls or values, and
// never crashes, leaks or hangs (run under ASan/LSan to see the last two).
#include "fontengine.h"

#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Builds damaged font data in memory, by cutting, overwriting or assembling bytes, and drives the
// C interface over it. Each test hands its buffers to Exercise, which opens a set, reads and frees
// its faces in turn, checks names and ranges, and returns how many faces opened. Where damage may
// or may not leave a usable font, that count is ignored and only the checks inside Exercise
// matter. The random tests use fixed seeds, so a failing buffer comes up again on the next run.
const std::string kFonts = FONTLOOP_TEST_FONTS_DIR;

using engine_test::Slurp;

// Whether the text is well-formed UTF-8: no stray continuation byte, no
// overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Bytes 0x80..0xC1 and those above 0xF4 get length 0: continuation bytes, the leads 0xC0 and
    // 0xC1 that could only begin overlong forms, and leads past U+10FFFF.
    const std::size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                             : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    // Keeps the lead byte's payload bits: 5, 4 or 3 of them for lengths 2, 3 and 4. For C3 BC,
    // 0xC3 & 0x1F is 3, and the loop makes (3 << 6) | 0x3C = 0xFC.
    char32_t cp = length == 1 ? b : b & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. E0 80 80 passes the lead
    // and continuation checks but decodes to 0, below 0x800, so it is refused as overlong.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Uses everything the engine offers on the bytes; returns the faces opened.
int Exercise(const std::vector<std::uint8_t>& bytes) {
  FontSetPtr set = openFontSet(bytes.data(), bytes.size());
  if (set == nullptr) return 0;
  int opened = 0;
  const int32_t count = getTypefaceCount(set);
  for (int32_t i = 0; i < count; ++i) {
    TypefacePtr face = getTypeface(set, static_cast<uint64_t>(i));
    // Stops at the first face that fails, so the result counts the leading faces that open, not
    // all that could.
    if (face == nullptr) break;
    ++opened;
    for (char* name : {getFontPostscriptName(face), getFontFamilyName(face)}) {
      EXPECT_TRUE(name == nullptr || IsUtf8(name)) << name;
      freeString(name);
    }
    EXPECT_GE(getFontWeight(face), 0);
    EXPECT_LE(getFontWeight(face), 1000);
    EXPECT_GE(getFontWidth(face), 1);
    EXPECT_LE(getFontWidth(face), 9);
    EXPECT_GE(getFontItalic(face), 0);
    EXPECT_LE(getFontItalic(face), 2);
    freeTypeface(face);
  }
  freeFontSet(set);
  return opened;
}

// Big-endian, the byte order of sfnt data. Writes at .. at + 3 unchecked, so the caller makes sure
// four bytes are there.
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}
std::uint32_t GetU32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

const char* const kFixtures[] = {"single.ttf", "cff.otf", "collection.ttc"};

TEST(FontEngineCorrupt, EveryTruncation) {
  for (const char* file : kFixtures) {
    const auto whole = Slurp(kFonts + "/" + file);
    ASSERT_FALSE(whole.empty()) << file;
    // Each prefix is copied to a vector of its own, so that a read past the cut leaves the
    // allocation and ASan can report it, instead of finding the rest of the font.
    for (std::size_t length = 1; length < whole.size(); ++length) {
      Exercise(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    }
    EXPECT_GT(Exercise(whole), 0) << file;
  }
}

TEST(FontEngineCorrupt, TruncatedInstalledFont) {
  const auto whole = Slurp("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (whole.empty()) GTEST_SKIP() << "DejaVuSans.ttf not installed";
  for (std::size_t length = 1; length < whole.size(); length += 997) {
    Exercise(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
  }
}

TEST(FontEngineCorrupt, RandomBytesBehindEachSignature) {
  std::mt19937 rng(20240601);
  const std::vector<std::vector<std::uint8_t>> signatures = {
      {}, {0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 't', 'c', 'f', 0, 1, 0, 0}, {'t', 'r', 'u', 'e'}, {'w', 'O', 'F', 'F'}};
  for (const auto& signature : signatures) {
    for (int round = 0; round < 300; ++round) {
      std::vector<std::uint8_t> bytes = signature;
      const std::size_t extra = rng() % 2048;
      for (std::size_t i = 0; i < extra; ++i) bytes.push_back(static_cast<std::uint8_t>(rng()));
      // With the empty signature, extra can be 0 and leave nothing; a zero length would be refused
      // before any byte is read.
      if (bytes.empty()) bytes.push_back(0);
      Exercise(bytes);
    }
  }
}

TEST(FontEngineCorrupt, FlippedBytesInValidFonts) {
  std::mt19937 rng(7);
  for (const char* file : kFixtures) {
    const auto whole = Slurp(kFonts + "/" + file);
    for (int round = 0; round < 1500; ++round) {
      auto bytes = whole;
      const int flips = 1 + static_cast<int>(rng() % 8);
      for (int f = 0; f < flips; ++f) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
      Exercise(bytes);
    }
  }
}

// A collection header that claims far more faces than its bytes can hold.
TEST(FontEngineCorrupt, CollectionWithHugeFaceCount) {
  // 1000 faces already need 12 + 4 * 1000 = 4012 header bytes against the 64 here. For 0xFFFFFFFF
  // that sum would wrap to 8 in 32 bits and seem to fit.
  for (const std::uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, 1000u}) {
    std::vector<std::uint8_t> bytes(64, 0);
    bytes[0] = 't', bytes[1] = 't', bytes[2] = 'c', bytes[3] = 'f';
    PutU32(bytes, 4, 0x00010000);
    PutU32(bytes, 8, count);
    for (std::size_t at = 12; at + 4 <= bytes.size(); at += 4) PutU32(bytes, at, 12);
    EXPECT_EQ(Exercise(bytes), 0) << count;
  }
}

// A collection whose many offsets all point at one valid font: every face
// opens, and walking them all ends.
TEST(FontEngineCorrupt, CollectionOfOneFontRepeated) {
  const auto font = Slurp(kFonts + "/single.ttf");
  const std::uint32_t count = 2000;
  const std::size_t header = 12 + 4 * std::size_t{count};
  std::vector<std::uint8_t> bytes(header + 32 * std::size_t{count}, 0);
  bytes[0] = 't', bytes[1] = 't', bytes[2] = 'c', bytes[3] = 'f';
  PutU32(bytes, 4, 0x00010000);
  PutU32(bytes, 8, count);
  // The font goes at the end; its table offsets are shifted to stay right.
  const std::size_t base = bytes.size();
  bytes.insert(bytes.end(), font.begin(), font.end());
  const std::uint32_t tables = (std::uint32_t{font[4]} << 8) | font[5];
  for (std::uint32_t t = 0; t < tables; ++t) {
    const std::size_t entry = base + 12 + 16 * t;
    // Table offsets count from the start of the whole file, so each grows by base, here 12 + 4 *
    // 2000 + 32 * 2000 = 72012.
    PutU32(bytes, entry + 8, GetU32(bytes, entry + 8) + static_cast<std::uint32_t>(base));
  }
  for (std::uint32_t i = 0; i < count; ++i) PutU32(bytes, 12 + 4 * i, static_cast<std::uint32_t>(base));
  EXPECT_EQ(Exercise(bytes), static_cast<int>(count));
}

// Each table in turn, then all of them, declared with length zero.
TEST(FontEngineCorrupt, ZeroLengthTables) {
  for (const char* file : {"single.ttf", "cff.otf"}) {
    const auto whole = Slurp(kFonts + "/" + file);
    const std::uint32_t tables = (std::uint32_t{whole[4]} << 8) | whole[5];
    auto all = whole;
    for (std::uint32_t t = 0; t < tables; ++t) {
      auto bytes = whole;
      // A record's length is the last four bytes of its 16-byte entry; the offset and the table's
      // data stay. bytes loses one table, while all gathers the zeros across the loop.
      PutU32(bytes, 12 + 16 * t + 12, 0);
      PutU32(all, 12 + 16 * t + 12, 0);
      Exercise(bytes);
    }
    Exercise(all);
  }
}

}  // namespace
