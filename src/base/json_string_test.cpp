/*
 * Pins the exact output of AppendJsonString, byte for byte. A table of named cases runs through
 * one parameterized test, which compares the encoder's result with the expected text in quotes.
 * The table covers ASCII escapes, UTF-8 that passes through raw, the two line separators, and
 * malformed sequences. Two separate tests sweep all control bytes and check that text already in
 * the output is kept.
 */
#include "base/json_string.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace fontloop {
namespace {

using namespace std::string_view_literals;

struct StringCase {
  const char* name;
  // A view carries its length, so with the sv suffix "a\0b" stays three bytes; read as a C string
  // it would end after the first.
  std::string_view input;
  std::string_view expected;  // without the surrounding quotes
};
// A failure names its case, not the bytes of the struct.
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

// Starts from an empty string, so the result is the encoder's output alone, quotes included.
std::string Quoted(std::string_view s) {
  std::string out;
  AppendJsonString(out, s);
  return out;
}

class JsonStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStringTest, EscapesExactly) {
  const StringCase& c = GetParam();
  // Adds the quotes that the table leaves out, so a missing or doubled quote fails every case.
  EXPECT_EQ(Quoted(c.input), "\"" + std::string(c.expected) + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Rules, JsonStringTest,
    ::testing::Values(
        StringCase{"Empty", ""sv, ""sv},
        StringCase{"PlainAscii", "Arial Bold"sv, "Arial Bold"sv},
        StringCase{"Quote", "a\"b"sv, "a\\\"b"sv},
        StringCase{"Backslash", "C:\\Windows\\Fonts\\a.ttf"sv, "C:\\\\Windows\\\\Fonts\\\\a.ttf"sv},
        StringCase{"LineFeed", "a\nb"sv, "a\\nb"sv},
        StringCase{"CarriageReturn", "a\rb"sv, "a\\rb"sv},
        StringCase{"Tab", "a\tb"sv, "a\\tb"sv},
        StringCase{"Nul", "a\0b"sv, "a\\u0000b"sv},
        StringCase{"Backspace", "\b"sv, "\\u0008"sv},
        StringCase{"FormFeed", "\f"sv, "\\u000c"sv},
        StringCase{"UnitSeparatorLowerHex", "\x1f"sv, "\\u001f"sv},
        StringCase{"Escape", "\x1b"sv, "\\u001b"sv},
        StringCase{"SpaceIsPlain", " "sv, " "sv},
        StringCase{"DelIsRaw", "\x7f"sv, "\x7f"sv},
        StringCase{"SlashIsRaw", "a/b"sv, "a/b"sv},
        StringCase{"LessThan", "<b>"sv, "\\u003cb\\u003e"sv},
        StringCase{"Ampersand", "Black & White"sv, "Black \\u0026 White"sv},
        StringCase{"TwoByteRaw", "caf\xc3\xa9"sv, "caf\xc3\xa9"sv},
        StringCase{"ThreeByteRaw", "\xe5\xae\x8b\xe4\xbd\x93"sv, "\xe5\xae\x8b\xe4\xbd\x93"sv},
        StringCase{"FourByteRaw", "\xf0\x9f\x98\x80"sv, "\xf0\x9f\x98\x80"sv},
        StringCase{"HighestCodePointRaw", "\xf4\x8f\xbf\xbf"sv, "\xf4\x8f\xbf\xbf"sv},
        StringCase{"LineSeparator", "a\xe2\x80\xa8z"sv, "a\\u2028z"sv},
        StringCase{"ParagraphSeparator", "a\xe2\x80\xa9z"sv, "a\\u2029z"sv},
        StringCase{"NeighbourOfSeparatorsRaw", "\xe2\x80\xaa"sv, "\xe2\x80\xaa"sv},
        StringCase{"InvalidAtStart", "\xff" "abc"sv, "\\ufffdabc"sv},
        StringCase{"InvalidInMiddle", "ab\x80yz"sv, "ab\\ufffdyz"sv},
        StringCase{"InvalidAtEnd", "abc\xfe"sv, "abc\\ufffd"sv},
        StringCase{"TruncatedAtEnd", "ab\xe2\x82"sv, "ab\\ufffd\\ufffd"sv},
        StringCase{"TruncatedBeforeAscii", "\xe2\x82z"sv, "\\ufffd\\ufffdz"sv},
        StringCase{"TruncatedBeforeValid", "\xf0\x9f\xc3\xa9"sv, "\\ufffd\\ufffd\xc3\xa9"sv},
        StringCase{"LoneContinuations", "\x80\xbf"sv, "\\ufffd\\ufffd"sv},
        StringCase{"OverlongSlash", "\xc0\xaf"sv, "\\ufffd\\ufffd"sv},
        StringCase{"OverlongThreeByte", "\xe0\x80\xaf"sv, "\\ufffd\\ufffd\\ufffd"sv},
        StringCase{"Surrogate", "\xed\xa0\x80"sv, "\\ufffd\\ufffd\\ufffd"sv},
        StringCase{"BeyondUnicode", "\xf4\x90\x80\x80"sv, "\\ufffd\\ufffd\\ufffd\\ufffd"sv},
        StringCase{"InvalidNextToEscape", "\xff<\xff"sv, "\\ufffd\\u003c\\ufffd"sv},
        StringCase{"ReplacementCharacterItselfRaw", "\xef\xbf\xbd"sv, "\xef\xbf\xbd"sv}),
    [](const ::testing::TestParamInfo<StringCase>& info) { return std::string(info.param.name); });

// Checks only that an escape begins, for all 32 values; the table holds the exact forms of some.
TEST(JsonStringTest, EveryControlByteIsEscaped) {
  for (int b = 0; b < 0x20; ++b) {
    const std::string input(1, static_cast<char>(b));
    const std::string out = Quoted(input);
    // A byte written raw gives three characters with its quotes, and the shortest escape, such as
    // \n, gives four. The assertion stops the test before out[1] is read from a shorter string.
    ASSERT_GT(out.size(), 3u) << b;
    EXPECT_EQ(out[1], '\\') << b;
  }
}

TEST(JsonStringTest, AppendsToWhatIsThere) {
  // The prefix must survive, since callers build a larger text in the same string.
  std::string out = "x:";
  AppendJsonString(out, "y");
  EXPECT_EQ(out, "x:\"y\"");
}

}  // namespace
}  // namespace fontloop
