/*
 * Checks the JSON of the font list and the face list against exact texts. One example record and
 * its expected object serve most tests, which copy the record and change a member, or extend the
 * object with the face's extras. The integer cases compare only the three numeric members. Member
 * order, commas and escapes all count in the full comparisons, so a change to the encoder's output
 * has to be made here as well.
 */
#include "service/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fontloop {
namespace {

// Each backslash in the path is a single character in memory; the JSON below doubles it.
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

// These are raw literals, so the doubled backslashes are the very characters expected in the
// output. The closing brace comes last, and the face tests cut it off to append further members.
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
  // The same record is passed twice and must appear twice: the encoder drops no duplicates.
  const std::string out = EncodeFontList({&a, &b, &a});
  const std::string one(kExampleBoldJson);
  std::string two = one;
  // 12 is the length of "Example-Bold". The first match is the PostScript value, the only place
  // where the two records differ.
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
// GoogleTest finds this by its name and shows the case's name in messages instead of the struct's
// raw bytes.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.name; }

class EncodeIntegersTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(EncodeIntegersTest, PlainDecimal) {
  const IntegerCase& c = GetParam();
  FontInfo f;
  f.Stretch = FontStretch{c.stretch};
  f.Weight = FontWeight{c.weight};
  f.Slant = FontSlant{c.slant};
  const std::string out = EncodeFontList({&f});
  // The expected text ends with the comma after Slant, so a number with extra digits would not
  // match: 10 is not taken for 100.
  EXPECT_NE(out.find(c.expected), std::string::npos) << out;
}

// The smallest 64-bit value takes 20 characters with its sign, the longest text the encoder's
// 24-character buffer has to hold.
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

// A face without details has its own object alone, with empty extras.
TEST(EncodeFaceListTest, AFaceWithoutDetails) {
  FontInfoBk f;
  // The cast assigns only the FontInfo part, leaving Index and Details as they were. Details stays
  // null here, which gives the empty Subfamily, Axes, Coordinates and FamilyNames.
  static_cast<FontInfo&>(f) = ExampleBold();
  f.Index = 3;
  // Without its closing brace the record's object can be continued with the face's members.
  const std::string members(kExampleBoldJson.substr(0, kExampleBoldJson.size() - 1));
  EXPECT_EQ(EncodeFaceList({&f}), "[" + members +
                                      R"(,"Index":3,"Instance":null,"Subfamily":"","Axes":[],)"
                                      R"("Coordinates":{},"FamilyNames":{}}])");
}

// A variable face and its instances: the instance's record members, then the
// face's axes, its own coordinates and the face's names; a hidden axis says so.
TEST(EncodeFaceListTest, AVariableFaceAndItsInstances) {
  // Axis values are fixed-point with 16 fraction bits, so 0x10000 is 1. Half of it negated,
  // -32768, is written as -0.5.
  constexpr std::int32_t kOne = 0x10000;
  FontInfoBk f;
  static_cast<FontInfo&>(f) = ExampleBold();
  auto details = std::make_shared<FontFaceDetails>();
  details->subfamily = "Bold";
  details->family_names = {{"en-US", "Example"}, {"de-DE", "Beispiel \"B\""}};
  // A tag packs four characters, the highest byte first: 0x77, 0x67, 0x68, 0x74 read "wght". The
  // second axis has fractions, a negative minimum, an empty name and the hidden flag.
  details->axes = {{0x77676874, 100 * kOne, 700 * kOne, 900 * kOne, false, "Weight"},
                   {0x47524144, -kOne / 2, 0, 12 * kOne + kOne / 2, true, ""}};
  FontInstanceInfo thin;
  thin.record = ExampleBold();
  thin.record.PostScript = "Example_100wght";
  thin.record.Weight = FontWeight{100};
  thin.record.Style = "Thin";
  thin.position = 1;
  thin.subfamily = "Thin";
  // Coordinates pair with the axes by position, so 100 belongs to "wght" and -0.25 to "GRAD".
  thin.coordinates = {100 * kOne, -kOne / 4};
  details->instances = {thin};
  f.Details = details;
  const std::string face_members(kExampleBoldJson.substr(0, kExampleBoldJson.size() - 1));
  // Shared by both expected objects, since an instance repeats its face's axes. "Hidden" is
  // written only when it is true, so the first axis has no such member.
  const std::string axes =
      R"("Axes":[{"Tag":"wght","Min":100,"Default":700,"Max":900,"Name":"Weight"},)"
      R"({"Tag":"GRAD","Min":-0.5,"Default":0,"Max":12.5,"Name":"","Hidden":true}],)";
  const std::string names = R"("FamilyNames":{"en-US":"Example","de-DE":"Beispiel \"B\""}})";
  const std::string thin_members =
      R"({"PostScript":"Example_100wght","FileName":"exampleb.ttf","FontName":"exampleb",)"
      R"("FamilyName":"Example","Stretch":5,"Weight":100,"Slant":0,"Style":"Thin",)"
      R"("Path":"C:\\Windows\\Fonts\\exampleb.ttf")";
  // The face comes first, with a null Instance and the axes' defaults, 700 and 0, as its
  // coordinates. The instance follows with its own position, subfamily and coordinates, but keeps
  // the face's Index.
  EXPECT_EQ(EncodeFaceList({&f}),
            "[" + face_members + R"(,"Index":0,"Instance":null,"Subfamily":"Bold",)" + axes +
                R"("Coordinates":{"wght":700,"GRAD":0},)" + names + "," + thin_members +
                R"(,"Index":0,"Instance":1,"Subfamily":"Thin",)" + axes +
                R"("Coordinates":{"wght":100,"GRAD":-0.25},)" + names + "]");
}

// A font that names one axis twice gets that tag once in its coordinates,
// with its first axis's value, which is the one its style was taken from.
TEST(EncodeFaceListTest, ARepeatedAxisTagIsOneKeyWithTheFirstValue) {
  constexpr std::int32_t kOne = 0x10000;
  FontInfoBk f;
  static_cast<FontInfo&>(f) = ExampleBold();
  auto details = std::make_shared<FontFaceDetails>();
  // The repeated tag has defaults 700 and 300, so the output tells which axis was used. The width
  // axis after it shows that skipping the repeat leaves no stray comma and does not shift later
  // values.
  details->axes = {{0x77676874, 100 * kOne, 700 * kOne, 900 * kOne, false, "Weight"},
                   {0x77676874, 100 * kOne, 300 * kOne, 900 * kOne, false, "Weight"},
                   {0x77647468, 75 * kOne, 100 * kOne, 100 * kOne, false, "Width"}};
  f.Details = details;
  const std::string list = EncodeFaceList({&f});
  // Only the coordinates are searched for; the Axes array still lists all three axes, the repeated
  // one included.
  EXPECT_NE(list.find(R"("Coordinates":{"wght":700,"wdth":100},)"), std::string::npos) << list;
}

}  // namespace
}  // namespace fontloop
