/*
 * Checks the three name decoders on short byte lists whose UTF-8 results are written out, so each
 * rule for dropping, replacing or joining input is pinned by a case of its own.
 */
#include "name_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fontengine {
namespace {

// The empty list arrives as length 0 with a pointer that may be null, so a decoder must not read
// before looking at the length.
std::string Utf16(std::vector<std::uint8_t> bytes) { return Utf16BeToUtf8(bytes.data(), bytes.size()); }
std::string Roman(std::vector<std::uint8_t> bytes) { return MacRomanToUtf8(bytes.data(), bytes.size()); }
std::string Ascii(std::vector<std::uint8_t> bytes) { return AsciiToUtf8(bytes.data(), bytes.size()); }

TEST(NameText, Utf16BigEndian) {
  EXPECT_EQ(Utf16({0x00, 'A', 0x00, 0xE9, 0x5B, 0x57}), "Aé字");
  // 0xD835 gives 0x35 and 0xDD18 gives 0x118, so the character is 0x10000 + 0x35 * 0x400 + 0x118 =
  // U+1D518.
  EXPECT_EQ(Utf16({0xD8, 0x35, 0xDD, 0x18}), "𝔘");           // a surrogate pair
  EXPECT_EQ(Utf16({0xD8, 0x35, 0x00, 'A'}), "\uFFFD" "A");    // unpaired high
  EXPECT_EQ(Utf16({0xDD, 0x18, 0x00, 'A'}), "\uFFFD" "A");    // unpaired low
  EXPECT_EQ(Utf16({0x00, 'A', 0xD8, 0x35}), "A\uFFFD");       // high at the end
  EXPECT_EQ(Utf16({0x00, 'A', 0x00, 0x00, 0x00, 'B'}), "AB");  // NUL dropped
  EXPECT_EQ(Utf16({0x00, 'A', 0x00}), "A");                   // odd byte ignored
  EXPECT_EQ(Utf16({}), "");
}

TEST(NameText, MacRoman) {
  EXPECT_EQ(Roman({'C', 'a', 'f', 0x8E}), "Café");
  EXPECT_EQ(Roman({0x80, 0xDB, 0xF0, 0xFF}), "Ä€\uF8FFˇ");
  EXPECT_EQ(Roman({'A', 0x00, 'B'}), "AB");
}

TEST(NameText, AsciiOutOfAnUnreadEncoding) {
  EXPECT_EQ(Ascii({'A', '-', 'b'}), "A-b");
  EXPECT_EQ(Ascii({0x00, 'A', 0x00, 'b'}), "Ab");        // 16-bit ASCII
  EXPECT_EQ(Ascii({'A', 0x82, 0xA0}), "A\uFFFD\uFFFD");  // no guess at the rest
}

}  // namespace
}  // namespace fontengine
