// A variable face's axes, named instances and names: the fvar reader on
// crafted bytes, the rules that make an instance a face, and the crafted
// variable fixture through the C interface.
#include "variations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine_test_support.h"
#include "fixed_decimal.h"
#include "fontengine.h"

namespace {

using fontengine::FaceStyle;
using fontengine::sfnt::ReadFvar;
using fontengine::sfnt::VariationAxis;

// The build must define the macro as a string literal. Tests append "/name" to it, so it needs no
// trailing slash.
const std::string kFonts = FONTLOOP_TEST_FONTS_DIR;
// 1.0 in 16.16 fixed point. Multiplying a whole number by it gives the fixed value, and kOne / 2
// is one half. The products are 32-bit, so they must stay below 32768 * kOne.
constexpr std::int32_t kOne = 0x10000;

// Appends the low 16 bits with the high byte first, the byte order of font files. The casts drop
// higher bits silently, so a caller must keep to 16 bits or mean the truncation.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
// High half first: 400 * kOne is 0x01900000 and goes out as 01 90 00 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

struct AxisSpec {
  // Must point at four characters or more: Bytes copies exactly four and looks for no terminator.
  const char* tag;
  std::int32_t min, def, max;
  std::uint16_t flags = 0;
};

// An fvar table as the format lays it out; the header's fields may be set
// to what a broken table says.
struct FvarTable {
  // As they stand, the defaults make a table the reader takes, so a test changes just the part it
  // is about. Bytes doesn't compare the number of coordinates with the number of axes; a test that
  // adds an axis must also give each instance a coordinate for it.
  std::vector<AxisSpec> axes = {{"wght", 100 * kOne, 400 * kOne, 900 * kOne}};
  std::vector<std::vector<std::int32_t>> instances = {{700 * kOne}};
  bool postscript = false;
  std::uint16_t version = 1;
  std::uint16_t axis_size = 20;
  // When unset, the header tells the truth as counted from the vectors. When set, only the header
  // changes and the records after it stay as they are, which is how a table comes to claim more
  // than it holds.
  std::optional<std::uint16_t> instance_size;
  std::optional<std::uint16_t> instance_count;
  std::optional<std::uint16_t> axis_count;

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out;
    // An instance record is a name id and flags (4 bytes), 4 bytes per axis and, if present, a
    // 2-byte PostScript name id. Two axes make 12 bytes without the id and 14 with it.
    const std::uint16_t size = static_cast<std::uint16_t>(4 + 4 * axes.size() + (postscript ? 2 : 0));
    Put16(out, version);
    Put16(out, 0);
    // The axis records start right behind the header, whose eight 16-bit fields take 16 bytes.
    Put16(out, 16);
    Put16(out, 2);
    Put16(out, axis_count.value_or(static_cast<std::uint16_t>(axes.size())));
    Put16(out, axis_size);
    Put16(out, instance_count.value_or(static_cast<std::uint16_t>(instances.size())));
    Put16(out, instance_size.value_or(size));
    for (std::size_t i = 0; i < axes.size(); ++i) {
      const AxisSpec& a = axes[i];
      out.insert(out.end(), a.tag, a.tag + 4);
      // The cast keeps the two's complement bits, so a negative bound such as -10 * kOne is
      // written as 0xFFF60000.
      Put32(out, static_cast<std::uint32_t>(a.min));
      Put32(out, static_cast<std::uint32_t>(a.def));
      Put32(out, static_cast<std::uint32_t>(a.max));
      Put16(out, a.flags);
      // Axis names count from 256, instance names from 300 and PostScript names from 400, so a
      // value read from the wrong field can't pass for the right one.
      Put16(out, static_cast<std::uint32_t>(256 + i));
    }
    for (std::size_t i = 0; i < instances.size(); ++i) {
      Put16(out, static_cast<std::uint32_t>(300 + i));
      Put16(out, 0);
      for (const std::int32_t c : instances[i]) Put32(out, static_cast<std::uint32_t>(c));
      // The id comes after the coordinates, so its presence moves none of them; only the record
      // size tells the reader that it is there.
      if (postscript) Put16(out, static_cast<std::uint32_t>(400 + i));
    }
    return out;
  }
};

TEST(Fvar, ReadsAxesAndInstancesWithOrWithoutPostScriptNameId) {
  FvarTable table;
  // Flag bit 0 marks the axis hidden; the first axis leaves it clear, so both answers of hidden()
  // are seen.
  table.axes.push_back({"wdth", 50 * kOne, 100 * kOne, 200 * kOne, 1});
  table.instances = {{100 * kOne, 75 * kOne}, {900 * kOne, 125 * kOne}};
  for (const bool postscript : {false, true}) {
    table.postscript = postscript;
    const auto fvar = ReadFvar(table.Bytes(), 100);
    ASSERT_TRUE(fvar);
    ASSERT_EQ(fvar->axes.size(), 2u);
    EXPECT_EQ(fvar->axes[1], (VariationAxis{fontengine::sfnt::MakeTag('w', 'd', 't', 'h'), 50 * kOne, 100 * kOne,
                                            200 * kOne, 1, 257}));
    EXPECT_TRUE(fvar->axes[1].hidden());
    EXPECT_FALSE(fvar->axes[0].hidden());
    ASSERT_EQ(fvar->instances.size(), 2u);
    EXPECT_EQ(fvar->instances[1].subfamily_name_id, 301);
    EXPECT_EQ(fvar->instances[1].coordinates, (std::vector<std::int32_t>{900 * kOne, 125 * kOne}));
    // 401 is 400 plus the index. Without the field the id must be absent, not zero.
    EXPECT_EQ(fvar->instances[1].postscript_name_id, postscript ? std::optional<std::uint16_t>(401) : std::nullopt);
  }
}

TEST(Fvar, ATableNotUsedGivesNoAxes) {
  struct Case {
    const char* what;
    FvarTable table;
  };
  // Each case starts from the default table and breaks one rule, so a refusal can be put down to
  // that rule.
  std::vector<Case> cases(7);
  cases[0] = {"version 2", {}};
  cases[0].table.version = 2;
  cases[1] = {"axis records of 18 bytes", {}};
  cases[1].table.axis_size = 18;
  cases[2] = {"an instance size that fits neither form", {}};
  // With one axis an instance takes 8 bytes, or 10 with a PostScript name id.
  cases[2].table.instance_size = 12;
  cases[3] = {"no axes", {}};
  cases[3].table.axes.clear();
  cases[3].table.instances = {{}};
  cases[4] = {"more axes than the table holds", {}};
  cases[4].table.axis_count = 200;
  // 804 bytes agrees with the claimed 200 axes, so the instance size can't be the reason for the
  // refusal. What is left is the 4000 bytes of axis records, far more than the table has.
  cases[4].table.instance_size = 4 + 4 * 200;
  cases[5] = {"a default below the minimum", {}};
  cases[5].table.axes[0].def = 50 * kOne;
  cases[6] = {"a maximum below the default", {}};
  cases[6].table.axes[0].max = 300 * kOne;
  for (const Case& c : cases) EXPECT_FALSE(ReadFvar(c.table.Bytes(), 100)) << c.what;
  // One byte less than the 16 of the header.
  EXPECT_FALSE(ReadFvar(std::vector<std::uint8_t>(15, 0), 100)) << "shorter than its header";
}

TEST(Fvar, ReadsOnlyTheInstancesThatLieWholeInTheTable) {
  FvarTable table;
  table.instances = {{100 * kOne}, {200 * kOne}, {300 * kOne}};
  table.instance_count = 60000;  // claims far more than it holds
  auto bytes = table.Bytes();
  // The table is 16 + 20 + 3 * 8 = 60 bytes. At 59 the third instance has 7 of its 8 bytes and is
  // dropped, while the two before it are kept. Unlike a false axis count, a false instance count
  // doesn't cost the face its axes.
  bytes.resize(bytes.size() - 1);  // the last instance is cut short
  const auto fvar = ReadFvar(bytes, 100);
  ASSERT_TRUE(fvar);
  EXPECT_EQ(fvar->instances.size(), 2u);
  EXPECT_EQ(ReadFvar(bytes, 1)->instances.size(), 1u) << "no more than asked for";
}

TEST(InstanceRules, WidthClassIsTheNearestTiesToTheNarrower) {
  // The values sit on and beside the midpoints: 56.25 is as far from 50 as from 62.5 and gives
  // class 1, while 57 gives 2. Likewise 137.5 stays at 7, and 175 at 8 where 176 is 9. Values
  // beyond either end, even negative ones, take the end's class.
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {25 * kOne, 1}, {50 * kOne, 1},  {56 * kOne + kOne / 4, 1}, {57 * kOne, 2},   {62 * kOne + kOne / 2, 2},
      {75 * kOne, 3}, {87 * kOne + kOne / 2, 4}, {100 * kOne, 5}, {106 * kOne + kOne / 4, 5}, {112 * kOne + kOne / 2, 6},
      {125 * kOne, 7}, {137 * kOne + kOne / 2, 7}, {150 * kOne, 8}, {175 * kOne, 8}, {176 * kOne, 9}, {1000 * kOne, 9},
      {-5 * kOne, 1}};
  for (const auto& [percent, width] : cases)
    EXPECT_EQ(fontengine::WidthClassOfPercent(percent), width) << fontengine::FixedToDecimal(percent);
}

TEST(InstanceRules, StyleFollowsTheCoordinatesOfTheAxesTheFaceHas) {
  const auto tag = [](const char* t) { return fontengine::sfnt::MakeTag(t[0], t[1], t[2], t[3]); };
  // The wide range lets one helper serve every case, including weights beyond what a style may
  // hold.
  const auto axis = [&](const char* t, std::int32_t def) { return VariationAxis{tag(t), -1000 * kOne, def, 1000 * kOne, 0, 0}; };
  const std::vector<VariationAxis> all = {axis("wght", 400 * kOne), axis("wdth", 100 * kOne), axis("ital", 0),
                                          axis("slnt", 0)};
  const FaceStyle italic_face({.weight = 300, .width = 3, .slant = FaceStyle::kItalic});
  struct Case {
    const char* what;
    std::vector<VariationAxis> axes;
    std::vector<std::int32_t> coordinates;
    FaceStyle face;
    FaceStyle expected;
  };
  // Fields left out of an expected style take FaceStyle's defaults, which must therefore equal
  // weight 400 and width class 5 for the slant cases to hold. With ital at 1 and slnt at -12, ital
  // wins. 1000 * kOne - 1 is just under 1000 and rounds up to it, and -1000 is raised to 0.
  const std::vector<Case> cases = {
      {"all four", all, {700 * kOne, 75 * kOne, 0, 0}, {}, FaceStyle({.weight = 700, .width = 3})},
      {"ital 1 is italic", all, {400 * kOne, 100 * kOne, kOne, -12 * kOne}, {}, FaceStyle({.slant = 1})},
      {"slnt alone is oblique", all, {400 * kOne, 100 * kOne, 0, -12 * kOne}, {}, FaceStyle({.slant = 2})},
      {"upright on both keeps the face's slant", all, {400 * kOne, 100 * kOne, 0, 0}, italic_face,
       FaceStyle({.weight = 400, .width = 5, .slant = 1})},
      {"axes it lacks keep the face's", {axis("opsz", 12 * kOne)}, {48 * kOne}, italic_face, italic_face},
      {"weight rounds and is kept in range", {axis("wght", 400 * kOne)}, {1000 * kOne - 1}, {},
       FaceStyle({.weight = 1000})},
      {"weight below the range", {axis("wght", 400 * kOne)}, {-1000 * kOne}, {}, FaceStyle({.weight = 0})},
      {"a half rounds up", {axis("wght", 400 * kOne)}, {450 * kOne + kOne / 2}, {}, FaceStyle({.weight = 451})},
  };
  for (const Case& c : cases) EXPECT_EQ(fontengine::InstanceStyle(c.face, c.axes, c.coordinates), c.expected) << c.what;
}

TEST(InstanceRules, FixedValuesAreTheShortestDecimalThatReadsBack) {
  // Reading back means rounding to the nearest 1/65536. 0.1 is 6553.6 of these, so 6554 (kOne / 10
  // + 1) prints as "0.1". The value 1 is about 0.000015 and needs five decimals, since four would
  // read back as 0. INT32_MIN is there because its magnitude doesn't fit in 32 bits.
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {400 * kOne, "400"}, {12 * kOne + kOne / 2, "12.5"}, {-12 * kOne, "-12"}, {kOne / 2, "0.5"}, {0, "0"},
      {1, "0.00002"}, {-1, "-0.00002"}, {kOne / 10 + 1, "0.1"}, {INT32_MIN, "-32768"}, {INT32_MAX, "32767.99998"},
      {-kOne / 4, "-0.25"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(fontengine::FixedToDecimal(value), text) << value;
}

TEST(InstanceRules, PostScriptNamesOfInstancesWithoutTheirOwn) {
  const auto tag = [](const char* t) { return fontengine::sfnt::MakeTag(t[0], t[1], t[2], t[3]); };
  // A case's coordinates follow this order, and the defaults are 400, 0, 0, 0. The last tag's
  // bytes are 00 FF 'A' 00, of which a name may hold only the 'A'.
  const std::vector<VariationAxis> axes = {{tag("wght"), 100 * kOne, 400 * kOne, 900 * kOne, 0, 0},
                                           {tag("slnt"), -10 * kOne, 0, 0, 0, 0},
                                           {tag("AB  "), 0, 0, 10 * kOne, 0, 0},
                                           {0x00FF4100, 0, 0, 10 * kOne, 0, 0}};
  struct Case {
    std::optional<std::string> prefix;
    std::string family;
    std::vector<std::int32_t> coordinates;
    std::string expected;
  };
  // In the first case only wght differs from its default, giving "_700wght"; with every axis at
  // its default the prefix stands alone. An empty prefix contains no forbidden character, yet it
  // too falls back to the family. In the last case a plain cut at 255 bytes would split the
  // two-byte character, so the name ends at 254.
  const std::vector<Case> cases = {
      {"Inter", "Inter", {700 * kOne, 0, 0, 0}, "Inter_700wght"},
      {"Inter", "Inter", {400 * kOne, 0, 0, kOne}, "Inter_1A"},  // a broken tag keeps what a name may hold
      {"Inter", "Inter", {700 * kOne, -10 * kOne, 0, 0}, "Inter_700wght_-10slnt"},
      {"Inter", "Inter", {400 * kOne, -10 * kOne, 0, 0}, "Inter_-10slnt"},
      {"Inter", "Inter", {400 * kOne, 0, 0, 0}, "Inter"},
      {"Inter", "Inter", {400 * kOne, 0, kOne / 2, 0}, "Inter_0.5AB"},
      // A prefix a PostScript name may not hold: every instance is named after the family.
      {"Inter Display", "Inter Display", {700 * kOne, 0, 0, 0}, "Inter-Display"},
      {"A(b)", "Fam[ily]/x{y}<z>", {700 * kOne, 0, 0, 0}, "Fam-ily--x-y--z-"},
      {"", "Empty Prefix", {700 * kOne, 0, 0, 0}, "Empty-Prefix"},
      {std::nullopt, std::string(300, 'f'), {700 * kOne, 0, 0, 0}, std::string(255, 'f')},
      // Cut short at a character's start: 254 bytes and a two-byte character.
      {std::nullopt, std::string(254, 'f') + "\u00e9e", {700 * kOne, 0, 0, 0}, std::string(254, 'f')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fontengine::InstancePostScriptName(c.prefix, c.family, axes, c.coordinates), c.expected) << c.expected;
}

TEST(InstanceRules, LanguageTags) {
  // The platform decides how the number is read: 3 takes it as a Windows LCID, 1 as a Macintosh
  // language code.
  EXPECT_EQ(fontengine::LanguageTag(3, 0x0409), "en-US");
  EXPECT_EQ(fontengine::LanguageTag(3, 0x0411), "ja-JP");
  EXPECT_EQ(fontengine::LanguageTag(1, 1), "fr");
  EXPECT_EQ(fontengine::LanguageTag(1, 19), "zh-Hant");
  EXPECT_EQ(fontengine::LanguageTag(3, 0x0C1A), std::nullopt) << "an LCID not mapped";
  EXPECT_EQ(fontengine::LanguageTag(3, 0x8000), std::nullopt) << "a name-table language tag";
  EXPECT_EQ(fontengine::LanguageTag(0, 0), std::nullopt) << "the Unicode platform";
}

// Lets unique_ptr give the details back through the C interface, also when an ASSERT leaves the
// test early.
struct DetailsRelease {
  void operator()(FaceDetailsPtr d) const { freeFaceDetails(d); }
};
using Details = std::unique_ptr<std::remove_pointer_t<FaceDetailsPtr>, DetailsRelease>;

struct InstanceFacts {
  std::string postscript, subfamily;
  int weight, width, slant;
  std::vector<std::int32_t> coordinates;
  // Lets the test compare whole lists of instances at once, their order included.
  bool operator==(const InstanceFacts&) const = default;
};

TEST(FaceDetails, TheVariableFixtureThroughTheCInterface) {
  using engine_test::Take;
  const auto bytes = engine_test::Slurp(kFonts + "/variable.ttf");
  engine_test::Set set(openFontSet(bytes.data(), bytes.size()));
  ASSERT_TRUE(set);
  // Declared after the set, so the details are freed before the set is.
  Details d(getFaceDetails(set.get(), 0));
  ASSERT_TRUE(d);
  EXPECT_EQ(Take(getFaceSubfamilyName(d.get())), "Regular");

  std::vector<std::pair<std::string, std::string>> names;
  for (int i = 0; i < getFaceFamilyNameCount(d.get()); ++i)
    names.emplace_back(Take(getFaceFamilyNameLanguage(d.get(), i)), Take(getFaceFamilyNameText(d.get(), i)));
  // Name 16, not 1, Windows entries first, each in the table's order; the
  // unmapped LCID and the Unicode entry are left out.
  EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{
                       {"de-DE", "Fixture Flex DE"}, {"en-US", "Fixture Flex"},
                       {"ja-JP", "フィクスチャ フレックス"}, {"fr", "Fixture Souple"}}));

  ASSERT_EQ(getFaceAxisCount(d.get()), 2);
  FontAxis axis{};
  ASSERT_EQ(getFaceAxis(d.get(), 1, &axis), FONTENGINE_OK);
  EXPECT_EQ(axis.tag, fontengine::sfnt::MakeTag('w', 'd', 't', 'h'));
  EXPECT_EQ(axis.minimum, 50 * kOne);
  EXPECT_EQ(axis.default_value, 100 * kOne);
  EXPECT_EQ(axis.maximum, 200 * kOne);
  EXPECT_EQ(axis.hidden, 0);
  EXPECT_EQ(Take(getFaceAxisName(d.get(), 0)), "Weight");
  // The face has axes 0 and 1, so 2 is the first index past them. Calls that return text have no
  // status to give and answer a bad index with no text, as on the next line.
  EXPECT_EQ(getFaceAxis(d.get(), 2, &axis), FONTENGINE_NOT_A_FONT);
  EXPECT_EQ(Take(getFaceAxisName(d.get(), -1)), "<null>");

  std::vector<InstanceFacts> instances;
  for (int i = 0; i < getFaceInstanceCount(d.get()); ++i) {
    InstanceFacts f{Take(getFaceInstancePostscriptName(d.get(), i)), Take(getFaceInstanceSubfamilyName(d.get(), i)),
                    getFaceInstanceWeight(d.get(), i), getFaceInstanceWidth(d.get(), i),
                    getFaceInstanceItalic(d.get(), i), {}};
    // The two axes are those asserted above; each instance has one coordinate for each.
    for (int a = 0; a < 2; ++a) f.coordinates.push_back(getFaceInstanceCoordinate(d.get(), i, a));
    instances.push_back(f);
  }
  // The second instance has a PostScript name of its own, which is kept; the others are built from
  // the prefix. The first leaves out wdth, which is at its default of 100. In the last, 450.5
  // rounds to weight 451, but the name keeps the exact coordinate, and 87.5 percent is width class
  // 4.
  const std::vector<InstanceFacts> expected = {
      {"FixtureFlex_100wght", "Thin", 100, 5, 0, {100 * kOne, 100 * kOne}},
      {"FixtureFlex-BoldCondensed", "Bold Condensed", 700, 3, 0, {700 * kOne, 75 * kOne}},
      {"FixtureFlex_900wght_150wdth", "Black Expanded", 900, 8, 0, {900 * kOne, 150 * kOne}},
      {"FixtureFlex", "Regular", 400, 5, 0, {400 * kOne, 100 * kOne}},
      {"FixtureFlex_450.5wght_87.5wdth", "Book Semi Condensed", 451, 4, 0, {450 * kOne + kOne / 2, 87 * kOne + kOne / 2}},
  };
  EXPECT_EQ(instances, expected);
  EXPECT_EQ(Take(getFaceInstancePostscriptName(d.get(), 5)), "<null>");
  // An index past the last instance gives the regular weight, which looks like a real answer; a
  // caller has to keep to the count.
  EXPECT_EQ(getFaceInstanceWeight(d.get(), 5), 400);
}

TEST(FaceDetails, AFaceWithoutFvarHasNamesAndNoAxes) {
  const auto bytes = engine_test::Slurp(kFonts + "/cff.otf");
  engine_test::Set set(openFontSet(bytes.data(), bytes.size()));
  ASSERT_TRUE(set);
  Details d(getFaceDetails(set.get(), 0));
  ASSERT_TRUE(d);
  EXPECT_EQ(engine_test::Take(getFaceSubfamilyName(d.get())), "Light Condensed Italic") << "name 17 before 2";
  EXPECT_EQ(getFaceAxisCount(d.get()), 0);
  EXPECT_EQ(getFaceInstanceCount(d.get()), 0);
  // The file has one face, so index 1 gives no details, and the set's status, read right after,
  // says why.
  EXPECT_EQ(getFaceDetails(set.get(), 1), nullptr);
  EXPECT_EQ(getFontSetStatus(set.get()), FONTENGINE_NOT_A_FONT);
}

// The details spend a budget of their own: asking for them never changes
// which faces of a file past its name budget getTypeface gives.
TEST(FaceDetails, ReadingDetailsLeavesTheFacesListedAsBefore) {
  const auto bytes = engine_test::Slurp(kFonts + "/names_past_budget.ttc");
  // Opens a new set on each call, so nothing one run spends reaches the other. The result says,
  // for each face in turn, whether getTypeface gave it.
  const auto listed = [&](bool details) {
    engine_test::Set set(openFontSet(bytes.data(), bytes.size()));
    std::vector<bool> faces;
    for (int i = 0; i < getTypefaceCount(set.get()); ++i) {
      // Asked for just before the same face is opened: if the two shared a budget, later faces
      // would go missing from this run.
      if (details) freeFaceDetails(getFaceDetails(set.get(), static_cast<std::uint64_t>(i)));
      engine_test::Face face(getTypeface(set.get(), static_cast<std::uint64_t>(i)));
      faces.push_back(face != nullptr);
    }
    return faces;
  };
  const auto alone = listed(false);
  EXPECT_EQ(listed(true), alone);
  // Without at least one refused face the comparison above would hold even with a shared budget.
  EXPECT_NE(std::count(alone.begin(), alone.end(), false), 0) << "the fixture runs past the budget";
}

}  // namespace
