/*
 * Pins the encoder's output byte for byte, because clients parse it and the escaping rules are
 * part of the format. StringCase rows go through AppendJsonString by way of Quoted, and
 * IntegerCase rows through EncodeFontList. The remaining tests fix the shape of whole records:
 * member order, commas, empty values and escaping in each text member.
 */
#include "main/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace fontloop {
namespace {

using namespace std::string_view_literals;

// The name also becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores. The texts are string_views, not C strings, so that an input can hold a
// zero byte.
struct StringCase {
  const char* name;
  std::string_view input;
  std::string_view expected;  // without the surrounding quotes
};
// A failure names its case, not the bytes of the struct.
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

// Starts from an empty string, so the result is exactly what one call appends.
std::string Quoted(std::string_view s) {
  std::string out;
  AppendJsonString(out, s);
  return out;
}

class JsonStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStringTest, EscapesExactly) {
  const StringCase& c = GetParam();
  // The quotes are added here, so the table shows only what happens between them.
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

// Covers the whole range below 0x20, where the table above has only samples. It checks that an
// escape is there, not which one.
TEST(JsonStringTest, EveryControlByteIsEscaped) {
  for (int b = 0; b < 0x20; ++b) {
    const std::string input(1, static_cast<char>(b));
    const std::string out = Quoted(input);
    // A raw byte between quotes would make three characters; the shortest escape, such as \n,
    // makes four. The assertion also guards the index below.
    ASSERT_GT(out.size(), 3u) << b;
    EXPECT_EQ(out[1], '\\') << b;
  }
}

// The encoder builds a record by appending to one string, so earlier content must survive.
TEST(JsonStringTest, AppendsToWhatIsThere) {
  std::string out = "x:";
  AppendJsonString(out, "y");
  EXPECT_EQ(out, "x:\"y\"");
}

// The Path has single backslashes in memory, which the expected JSON shows doubled.
FontInfo ExampleBold() {
  FontInfo f;
  f.PostScript = "Example-Bold";
  f.FileName = "exampleb.ttf";
  f.FontName = "exampleb";
  f.FamilyName = "Example";
  f.Stretch = FontStretch{5};
  f.Weight = FontWeight{700};
  f.Slant = FontSlant{0};
  f.Style = "Bold";
  f.Path = "C:\\Windows\\Fonts\\exampleb.ttf";
  return f;
}

// Raw literals, so each backslash here is a byte of the output. The pieces join without white
// space, as the encoder writes them.
constexpr std::string_view kExampleBoldJson =
    R"({"PostScript":"Example-Bold","FileName":"exampleb.ttf","FontName":"exampleb",)"
    R"("FamilyName":"Example","Stretch":5,"Weight":700,"Slant":0,"Style":"Bold",)"
    R"("Path":"C:\\Windows\\Fonts\\exampleb.ttf"})";

// No records give an empty array, not null or an empty body.
TEST(EncodeFontListTest, EmptyListIsEmptyArray) {
  EXPECT_EQ(EncodeFontList({}), "[]");
}

TEST(EncodeFontListTest, OneRecordByteForByte) {
  const FontInfo f = ExampleBold();
  EXPECT_EQ(EncodeFontList({&f}), "[" + std::string(kExampleBoldJson) + "]");
}

// The first record comes again at the end, so the test also shows that the encoder neither sorts
// nor drops duplicates.
TEST(EncodeFontListTest, RecordsAreCommaSeparatedInOrder) {
  const FontInfo a = ExampleBold();
  FontInfo b = ExampleBold();
  b.PostScript = "Example-Regular";
  const std::string out = EncodeFontList({&a, &b, &a});
  const std::string one(kExampleBoldJson);
  std::string two = one;
  // 12 is the length of "Example-Bold". find stops at its first occurrence, the PostScript member,
  // and the text occurs nowhere else in the record.
  two.replace(two.find("Example-Bold"), 12, "Example-Regular");
  EXPECT_EQ(out, "[" + one + "," + two + "," + one + "]");
}

// The expected text is a fragment of the record, not the whole of it.
struct IntegerCase {
  const char* name;
  std::int64_t stretch;
  std::int64_t weight;
  std::int64_t slant;
  std::string_view expected;
};
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.name; }

class EncodeIntegersTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(EncodeIntegersTest, PlainDecimal) {
  const IntegerCase& c = GetParam();
  FontInfo f;
  f.Stretch = FontStretch{c.stretch};
  f.Weight = FontWeight{c.weight};
  f.Slant = FontSlant{c.slant};
  const std::string out = EncodeFontList({&f});
  // Each fragment ends with the comma after Slant, so a longer number, such as 10 in place of 1,
  // would not match.
  EXPECT_NE(out.find(c.expected), std::string::npos) << out;
}

// The lowest 64-bit value takes 20 characters with its sign, the longest text the encoder's digit
// buffer has to hold.
INSTANTIATE_TEST_SUITE_P(
    Values, EncodeIntegersTest,
    ::testing::Values(
        IntegerCase{"Zeros", 0, 0, 0, R"("Stretch":0,"Weight":0,"Slant":0,)"},
        IntegerCase{"Negative", -1, -400, -2, R"("Stretch":-1,"Weight":-400,"Slant":-2,)"},
        IntegerCase{"Large", 10, 1000, 100, R"("Stretch":10,"Weight":1000,"Slant":100,)"},
        IntegerCase{"Int64Limits", std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), 1,
                    R"("Stretch":9223372036854775807,"Weight":-9223372036854775808,"Slant":1,)"}),
    [](const ::testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

// A default record still writes all nine members: texts as "" and integers as 0, with none left
// out.
TEST(EncodeFontListTest, EmptyTextsAreEmptyStrings) {
  const FontInfo f;
  EXPECT_EQ(EncodeFontList({&f}),
            R"([{"PostScript":"","FileName":"","FontName":"","FamilyName":"","Stretch":0,)"
            R"("Weight":0,"Slant":0,"Style":"","Path":""}])");
}

// Each text member gets its own character to escape, so a member written without the escaping step
// shows up by name in the output.
TEST(EncodeFontListTest, EveryTextMemberIsEscaped) {
  FontInfo f;
  f.PostScript = "a<";
  f.FileName = "b>";
  f.FontName = "c&";
  f.FamilyName = "d\xff";
  f.Style = "e\"";
  f.Path = "f\\";
  EXPECT_EQ(EncodeFontList({&f}),
            R"([{"PostScript":"a\u003c","FileName":"b\u003e","FontName":"c\u0026",)"
            R"("FamilyName":"d\ufffd","Stretch":0,"Weight":0,"Slant":0,"Style":"e\"","Path":"f\\"}])");
}

}  // namespace
}  // namespace fontloop
