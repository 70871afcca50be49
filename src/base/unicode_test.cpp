#include "base/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace fontloop::unicode {
namespace {

TEST(SimpleLowerUtf8, MapsByUnicodeData) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"ARIAL.TTF", "arial.ttf"},
      {"x.OtF", "x.otf"},
      {"ΑΡΙΑΛ.TTF", "αριαλ.ttf"},          // Greek capitals
      {"ΣΟΦΙΑ", "σοφια"},                  // final-sigma rules are not simple mappings
      {"ШРИФТ.OTF", "шрифт.otf"},          // Cyrillic
      {"İ", "i"},                          // U+0130 maps to one ASCII letter
      {"\xE2\x84\xAA", "k"},               // KELVIN SIGN
      {"ǅ", "ǆ"},                          // title case letter
      {"ẞ", "ß"},                          // capital sharp s, one code point
      {"ß", "ß"},                          // no simple upper/lower expansion
      {"日本語", "日本語"},
      {"𐐀", "𐐨"},                         // Deseret, outside the BMP
  };
  for (const auto& c : cases) EXPECT_EQ(SimpleLowerUtf8(c.in), c.want) << c.in;
}

TEST(SimpleLowerUtf8, InvalidBytesPassThrough) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"A\xFF" "B", "a\xFF" "b"},
      {"\xC3", "\xC3"},                     // truncated sequence at the end
      {"\xC3" "A", "\xC3" "a"},             // lead byte without continuation
      {"\xC0\xC1", "\xC0\xC1"},             // overlong leads
      {"\xED\xA0\x80", "\xED\xA0\x80"},     // a surrogate
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},  // past U+10FFFF
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(SimpleLowerUtf8(c.in), c.want);
}

TEST(DecodeUtf8, ReportsLengthAndValidity) {
  EXPECT_EQ(DecodeUtf8("é", 0).length, 2u);
  EXPECT_TRUE(DecodeUtf8("é", 0).valid);
  EXPECT_EQ(DecodeUtf8("\xE2\x80", 0).length, 1u);
  EXPECT_FALSE(DecodeUtf8("\xE2\x80", 0).valid);
  EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98\x80", 0).code_point, U'\U0001F600');
}

// The one encoder of the service and the engine. What has no UTF-8 form (a
// surrogate, a value past U+10FFFF) comes out as U+FFFD, never as bytes that
// no decoder takes; U+0000 is a byte of its own.
TEST(AppendUtf8, EncodesScalarValuesAndReplacesTheRest) {
  struct Case {
    char32_t in;
    std::string want;
  } cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xD800, "\uFFFD"},
      {0xDBFF, "\uFFFD"},
      {0xDC00, "\uFFFD"},
      {0xDFFF, "\uFFFD"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\uFFFD"},
      {0x1FFFFF, "\uFFFD"},
      {0xFFFFFFFF, "\uFFFD"},
  };
  for (const auto& c : cases) {
    std::string out = "a";
    AppendUtf8(out, c.in);
    EXPECT_EQ(out, "a" + c.want) << std::hex << static_cast<std::uint32_t>(c.in);
    // What comes out is one character that decodes as itself.
    const Decoded d = DecodeUtf8(out, 1);
    EXPECT_TRUE(d.valid && d.length == c.want.size()) << std::hex << static_cast<std::uint32_t>(c.in);
  }
}

TEST(IsWhiteSpace, FollowsThePropertyList) {
  for (char32_t cp : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680',
                      U'\u2000', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
    EXPECT_TRUE(IsWhiteSpace(cp)) << static_cast<unsigned>(cp);
  for (char32_t cp : {U'a', U'-', U'\u200B', U'\uFEFF', U'\u180E', U'\0'})
    EXPECT_FALSE(IsWhiteSpace(cp)) << static_cast<unsigned>(cp);
}

TEST(ScriptOf, TellsScriptsApartAndSetsTheSharedOnesAside) {
  EXPECT_EQ(ScriptOf(U'a'), ScriptOf(U'\u00FC'));       // Latin, ASCII or not
  EXPECT_NE(ScriptOf(U'a'), ScriptOf(U'\u0430'));       // Cyrillic a
  EXPECT_NE(ScriptOf(U'\u0430'), ScriptOf(U'\u03B1'));  // Greek alpha
  EXPECT_EQ(ScriptOf(U'\u4E2D'), ScriptOf(U'\u6587'));  // Han
  EXPECT_EQ(ScriptOf(U'0'), kScriptCommon);
  EXPECT_EQ(ScriptOf(U'-'), kScriptCommon);
  EXPECT_EQ(ScriptOf(U'\u0301'), kScriptInherited);     // combining acute accent
  EXPECT_EQ(ScriptOf(U'\U0010FFFD'), kScriptUnknown);   // private use, in no script
  EXPECT_EQ(ScriptOf(U'\U000E01F0'), kScriptUnknown);   // past the last run
}

}  // namespace
}  // namespace fontloop::unicode
