#include "service/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace fontloop {
namespace {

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

constexpr std::string_view kExampleBoldJson =
    R"({"PostScript":"Example-Bold","FileName":"exampleb.ttf","FontName":"exampleb",)"
    R"("FamilyName":"Example","Stretch":5,"Weight":700,"Slant":0,"Style":"Bold",)"
    R"("Path":"C:\\Windows\\Fonts\\exampleb.ttf"})";

TEST(EncodeFontListTest, EmptyListIsEmptyArray) {
  EXPECT_EQ(EncodeFontList({}), "[]");
}

TEST(EncodeFontListTest, OneRecordByteForByte) {
  const FontInfo f = ExampleBold();
  EXPECT_EQ(EncodeFontList({&f}), "[" + std::string(kExampleBoldJson) + "]");
}

TEST(EncodeFontListTest, RecordsAreCommaSeparatedInOrder) {
  const FontInfo a = ExampleBold();
  FontInfo b = ExampleBold();
  b.PostScript = "Example-Regular";
  const std::string out = EncodeFontList({&a, &b, &a});
  const std::string one(kExampleBoldJson);
  std::string two = one;
  two.replace(two.find("Example-Bold"), 12, "Example-Regular");
  EXPECT_EQ(out, "[" + one + "," + two + "," + one + "]");
}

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
  EXPECT_NE(out.find(c.expected), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Values, EncodeIntegersTest,
    ::testing::Values(
        IntegerCase{"Zeros", 0, 0, 0, R"("Stretch":0,"Weight":0,"Slant":0,)"},
        IntegerCase{"Negative", -1, -400, -2, R"("Stretch":-1,"Weight":-400,"Slant":-2,)"},
        IntegerCase{"Large", 10, 1000, 100, R"("Stretch":10,"Weight":1000,"Slant":100,)"},
        IntegerCase{"Int64Limits", std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), 1,
                    R"("Stretch":9223372036854775807,"Weight":-9223372036854775808,"Slant":1,)"}),
    [](const ::testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

TEST(EncodeFontListTest, EmptyTextsAreEmptyStrings) {
  const FontInfo f;
  EXPECT_EQ(EncodeFontList({&f}),
            R"([{"PostScript":"","FileName":"","FontName":"","FamilyName":"","Stretch":0,)"
            R"("Weight":0,"Slant":0,"Style":"","Path":""}])");
}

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
