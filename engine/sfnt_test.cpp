// The sfnt reader and the face rules on bytes built here: well-formed ones,
// and the hostile shapes (truncations, offsets and lengths past the end, name
// records outside their storage, absurd counts) that must give no value
// rather than a read outside the bytes. Run under ASan to see the latter.
#include "sfnt.h"

#include "face_facts.h"
#include "rules_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fontengine {
namespace {

using sfnt::MakeTag;
using Buffer = std::vector<std::uint8_t>;

void Put16(Buffer& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void Put32(Buffer& b, std::uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v);
}
void Set32(Buffer& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// Copies of `b` with the 16- or 32-bit value at `at` replaced.
Buffer With16(Buffer b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
  return b;
}
Buffer With32(Buffer b, std::size_t at, std::uint32_t v) {
  Set32(b, at, v);
  return b;
}

struct Table {
  std::uint32_t tag;
  Buffer data;
};

// One font meant to lie at `base` in its file: the table directory, then the
// tables in order, their offsets counted from the file's start.
Buffer FontAt(std::size_t base, const std::vector<Table>& tables, std::uint32_t version = 0x00010000) {
  Buffer b;
  Put32(b, version);
  Put16(b, static_cast<std::uint32_t>(tables.size()));
  Put16(b, 0), Put16(b, 0), Put16(b, 0);
  std::size_t at = base + 12 + 16 * tables.size();
  for (const auto& t : tables) {
    Put32(b, t.tag), Put32(b, 0), Put32(b, static_cast<std::uint32_t>(at)),
        Put32(b, static_cast<std::uint32_t>(t.data.size()));
    at += t.data.size();
  }
  for (const auto& t : tables) b.insert(b.end(), t.data.begin(), t.data.end());
  return b;
}

Buffer Font(const std::vector<Table>& tables) { return FontAt(0, tables); }

// A collection of the fonts, one after another behind the header.
Buffer Collection(const std::vector<std::vector<Table>>& fonts) {
  Buffer b = {'t', 't', 'c', 'f'};
  Put32(b, 0x00010000);
  Put32(b, static_cast<std::uint32_t>(fonts.size()));
  b.resize(12 + 4 * fonts.size());
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    Set32(b, 12 + 4 * i, static_cast<std::uint32_t>(b.size()));
    const Buffer font = FontAt(b.size(), fonts[i]);
    b.insert(b.end(), font.begin(), font.end());
  }
  return b;
}

struct Name {
  std::uint16_t platform, encoding, language, id;
  Buffer text;
  std::optional<std::uint16_t> offset = std::nullopt;  // a record that lies about where its text is
};

Buffer Utf16(std::u16string_view text) {
  Buffer b;
  for (char16_t c : text) Put16(b, c);
  return b;
}
Buffer Raw(std::string_view text) { return {text.begin(), text.end()}; }

Buffer NameTableOf(const std::vector<Name>& names) {
  Buffer b;
  Put16(b, 0);
  Put16(b, static_cast<std::uint32_t>(names.size()));
  Put16(b, static_cast<std::uint32_t>(6 + 12 * names.size()));
  Buffer storage;
  for (const auto& n : names) {
    Put16(b, n.platform), Put16(b, n.encoding), Put16(b, n.language), Put16(b, n.id);
    Put16(b, static_cast<std::uint32_t>(n.text.size()));
    Put16(b, n.offset.value_or(static_cast<std::uint16_t>(storage.size())));
    storage.insert(storage.end(), n.text.begin(), n.text.end());
  }
  b.insert(b.end(), storage.begin(), storage.end());
  return b;
}

Buffer Os2Of(std::uint16_t version, std::uint16_t weight, std::uint16_t width, std::uint16_t fs_selection,
             std::size_t size = 78) {
  Buffer b(size, 0);
  auto put = [&b](std::size_t at, std::uint16_t v) {
    if (at + 1 < b.size()) b[at] = static_cast<std::uint8_t>(v >> 8), b[at + 1] = static_cast<std::uint8_t>(v);
  };
  put(0, version), put(4, weight), put(6, width), put(62, fs_selection);
  return b;
}

Buffer HeadOf(std::uint16_t mac_style, std::size_t size = 54) {
  Buffer b(size, 0);
  if (size >= 46) b[44] = static_cast<std::uint8_t>(mac_style >> 8), b[45] = static_cast<std::uint8_t>(mac_style);
  return b;
}

const Name kFamily{3, 1, 0x409, 1, Utf16(u"Family")};
const Name kPostScript{3, 1, 0x409, 6, Utf16(u"Family-Regular")};

}  // namespace

void PrintTo(const FaceFacts& f, std::ostream* os) {
  *os << "{" << f.postscript << ", " << f.family << ", " << f.style.weight() << ", " << f.style.width() << ", "
      << f.style.slant() << "}";
}

namespace {

// The face count of the opened bytes and which faces can be read ("+" or "-"
// for each); none when the bytes do not open.
std::optional<std::string> FacesOf(const Buffer& bytes) {
  InMemory memory(bytes);
  const auto file = memory.Open();
  if (!file) return std::nullopt;
  std::string faces = std::to_string(file->face_count()) + " ";
  for (std::uint32_t i = 0; i < file->face_count(); ++i) faces += memory.FaceAt(*file, i) ? '+' : '-';
  return faces;
}

// The bytes open when they are a font, or a collection whose header and first
// face lie inside them; a later face that does not is no face, and costs
// nothing until it is asked for.
TEST(SfntFontFile, OpensSingleFontsAndCollectionsByTheirFirstFace) {
  const Buffer name = NameTableOf({kFamily});
  const Buffer font = Font({{sfnt::kNameTag, name}});
  const Buffer collection = Collection({{{sfnt::kNameTag, name}}, {}, {}});
  // Face 0 lies behind the 24-byte header; its directory there claims 200 tables.
  const Buffer directory_cut = With32(collection, 24 + 4, 200u << 16);
  const auto past_end = static_cast<std::uint32_t>(collection.size());

  struct Case {
    const char* what;
    Buffer bytes;
    std::optional<std::string> faces;
  };
  const Case cases[] = {
      {"TrueType", font, "1 +"},
      {"Apple's TrueType tag", With32(font, 0, MakeTag('t', 'r', 'u', 'e')), "1 +"},
      {"CFF flavour", With32(font, 0, MakeTag('O', 'T', 'T', 'O')), "1 +"},
      {"no tables", Font({}), "1 +"},
      {"collection", collection, "3 +++"},
      {"nothing", {}, std::nullopt},
      {"three bytes", {0, 1, 0}, std::nullopt},
      {"unknown version", With32(font, 0, MakeTag('w', 'O', 'F', 'F')), std::nullopt},
      {"directory cut short", Buffer(font.begin(), font.begin() + 20), std::nullopt},
      {"collection header cut short", Buffer(collection.begin(), collection.begin() + 10), std::nullopt},
      {"offsets cut short", Buffer(collection.begin(), collection.begin() + 20), std::nullopt},
      {"2^32-1 faces", With32(collection, 8, 0xFFFFFFFF), std::nullopt},
      {"no faces", With32(collection, 8, 0), std::nullopt},
      {"first face past the end", With32(collection, 12, past_end), std::nullopt},
      {"first face's directory past the end", directory_cut, std::nullopt},
      {"middle face past the end", With32(collection, 16, past_end), "3 +-+"},
      {"middle face inside the header", With32(collection, 16, 4), "3 +-+"},
      {"last face at the header's start", With32(collection, 12 + 4 * 2, 0), "3 ++-"},
  };
  for (const auto& c : cases) EXPECT_EQ(FacesOf(c.bytes), c.faces) << c.what;
}

TEST(SfntFontFile, FacesOutsideTheFileAreNone) {
  const Buffer bytes = Collection({{{sfnt::kNameTag, NameTableOf({kFamily})}}, {}});
  InMemory memory(bytes);
  const auto file = memory.Open();
  ASSERT_TRUE(file);
  ASSERT_TRUE(memory.FaceAt(*file, 1));
  EXPECT_TRUE(memory.FaceAt(*file, 0)->Table(sfnt::kNameTag));
  EXPECT_FALSE(memory.FaceAt(*file, 1)->Table(sfnt::kNameTag));
  EXPECT_FALSE(memory.FaceAt(*file, 2));
  EXPECT_FALSE(memory.FaceAt(*file, 0xFFFFFFFF));
  EXPECT_EQ(memory.FaceAt(*file, 0)->offset(), 12u + 4 * 2);
}

TEST(SfntFace, TablesThatDoNotFitAreNone) {
  const Buffer name = NameTableOf({kFamily});
  Buffer bytes = Font({{sfnt::kOs2Tag, Os2Of(4, 400, 5, 0)}, {sfnt::kNameTag, name}, {sfnt::kHeadTag, HeadOf(0)}});
  const std::size_t os2 = 12, name_record = 28, head = 44;
  Set32(bytes, os2 + 12, static_cast<std::uint32_t>(bytes.size()));  // length past the end
  Set32(bytes, name_record + 8, 0xFFFFFFF0);                          // offset + length wraps around
  Set32(bytes, head + 8, static_cast<std::uint32_t>(bytes.size()));   // offset at the end, length 54
  InMemory memory(bytes);
  const auto face = memory.DirectoryAt(0);
  ASSERT_TRUE(face);
  EXPECT_FALSE(face->Table(sfnt::kOs2Tag));
  EXPECT_FALSE(face->Table(sfnt::kNameTag));
  EXPECT_FALSE(face->Table(sfnt::kHeadTag));
  EXPECT_FALSE(face->Table(MakeTag('c', 'm', 'a', 'p')));
}

TEST(SfntNameTable, RecordsAndTextsOutsideTheTableAreNone) {
  const Buffer whole = NameTableOf({kFamily, Name{3, 1, 0x409, 2, Utf16(u"Bold"), 0x7000}, kPostScript});
  const sfnt::NameTable names(whole);
  ASSERT_EQ(names.size(), 3u);
  ASSERT_TRUE(names.Entry(0));
  EXPECT_EQ(names.Entry(0)->name_id, 1);
  EXPECT_EQ(names.Entry(0)->text.size(), 12u);
  EXPECT_FALSE(names.Entry(1));  // its text lies past the storage
  EXPECT_TRUE(names.Entry(2));
  EXPECT_FALSE(names.Entry(3));

  // Cut inside the second record: only the first is left.
  EXPECT_EQ(sfnt::NameTable(sfnt::Bytes(whole).first(6 + 12 + 5)).size(), 1u);
  EXPECT_EQ(sfnt::NameTable(sfnt::Bytes(whole).first(5)).size(), 0u);

  // Storage said to begin past the table: no record has text.
  Buffer far_storage = whole;
  far_storage[4] = 0xFF;
  const sfnt::NameTable far(far_storage);
  EXPECT_EQ(far.size(), 3u);
  EXPECT_FALSE(far.Entry(0));

  // An empty text still points into the table, at its end.
  Buffer empty_text = NameTableOf({Name{3, 1, 0x409, 6, {}}});
  empty_text[4] = 0xFF;
  const auto entry = sfnt::NameTable(empty_text).Entry(0);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->text.data(), empty_text.data() + empty_text.size());
}

TEST(SfntTables, Os2AndHeadNeedTheirFields) {
  EXPECT_FALSE(sfnt::ReadOs2(Os2Of(4, 700, 3, 1, 63)));
  const auto os2 = sfnt::ReadOs2(Os2Of(4, 700, 3, 1, 64));
  ASSERT_TRUE(os2);
  EXPECT_EQ(os2->version, 4);
  EXPECT_EQ(os2->weight_class, 700);
  EXPECT_EQ(os2->width_class, 3);
  EXPECT_EQ(os2->fs_selection, 1);
  EXPECT_FALSE(sfnt::ReadMacStyle(HeadOf(3, 45)));
  EXPECT_EQ(sfnt::ReadMacStyle(HeadOf(3, 46)), 3);
}

FaceFacts Facts(std::string postscript, std::string family, std::int32_t weight, std::int32_t width,
                std::int32_t slant) {
  return {std::move(postscript), std::move(family), FaceStyle({.weight = weight, .width = width, .slant = slant})};
}

constexpr std::uint32_t kHhea = MakeTag('h', 'h', 'e', 'a');
constexpr std::uint32_t kHmtx = MakeTag('h', 'm', 't', 'x');
constexpr std::uint32_t kLoca = MakeTag('l', 'o', 'c', 'a');
constexpr std::uint32_t kCff = MakeTag('C', 'F', 'F', ' ');

// The tables an engine needs to open a TrueType face, with some bytes each.
std::vector<Table> Opening() {
  return {{kHhea, Buffer(36, 0)}, {kHmtx, Buffer(4, 0)}, {kLoca, Buffer(4, 0)}};
}

// The facts of a font of the tables, with a plain head of full size unless
// they hold one, and what an engine needs to open it unless `opening` says
// otherwise.
std::optional<FaceFacts> Describe(std::vector<Table> tables, bool opening = true,
                                  std::uint32_t version = 0x00010000) {
  if (std::ranges::none_of(tables, [](const Table& t) { return t.tag == sfnt::kHeadTag; })) {
    tables.push_back({sfnt::kHeadTag, HeadOf(0)});
  }
  if (opening) std::ranges::copy(Opening(), std::back_inserter(tables));
  const Buffer bytes = FontAt(0, tables, version);
  InMemory memory(bytes);
  const auto face = memory.DirectoryAt(0);
  if (!face) return std::nullopt;
  return memory.Describe(*face);
}

// The cases the generated fixtures cannot make: names that point outside
// their storage, that decode to nothing, or that are in encodings not read;
// OS/2 tables too short for their fields; what a face needs to be listed.
TEST(FaceFacts, DecidesFromWhatTheTablesReallyHold) {
  const auto names = [](std::vector<Name> n) { return Table{sfnt::kNameTag, NameTableOf(n)}; };
  const auto family = [](std::uint16_t platform, std::uint16_t encoding, std::uint16_t language, Buffer text) {
    return Name{platform, encoding, language, 1, std::move(text)};
  };
  struct Case {
    const char* what;
    std::vector<Table> tables;
    std::optional<FaceFacts> facts;
  };
  const FaceFacts plain = Facts("Family-Regular", "Family", 400, 5, 0);
  const Case cases[] = {
      {"plain", {names({kFamily, kPostScript})}, plain},
      {"best entry outside the storage",
       {names({Name{3, 1, 0x409, 1, Utf16(u"Lost"), 0x7000}, family(3, 1, 0x407, Utf16(u"Zweite")), kPostScript})},
       Facts("Family-Regular", "Zweite", 400, 5, 0)},
      {"odd-length UTF-16", {names({family(3, 1, 0x409, Raw(std::string("\0F\0a\0", 5))), kPostScript})},
       Facts("Family-Regular", "Fa", 400, 5, 0)},
      {"entry of NULs only",
       {names({family(3, 1, 0x409, Raw(std::string(4, '\0'))), family(1, 0, 0, Raw("Mac")), kPostScript})},
       Facts("Family-Regular", "Mac", 400, 5, 0)},
      {"UCS-4 encoding", {names({family(3, 10, 0x409, Utf16(u"Wide")), kPostScript})},
       Facts("Family-Regular", "Wide", 400, 5, 0)},
      {"family in Shift JIS only", {names({family(3, 2, 0x411, Raw("\x83\x74")), kPostScript})}, std::nullopt},
      {"family in Mac Japanese only", {names({family(1, 1, 11, Raw("abc")), kPostScript})}, std::nullopt},
      {"no name table", {}, std::nullopt},
      {"no PostScript entry", {names({kFamily})}, std::nullopt},
      {"PostScript entry in an encoding not read",
       {names({kFamily, Name{1, 1, 11, 6, Raw("Jp\x82\xa0-R")}})}, Facts("Jp\uFFFD\uFFFD-R", "Family", 400, 5, 0)},
      {"name count past the table's end", {{sfnt::kNameTag, With16(NameTableOf({kFamily, kPostScript}), 2, 40)}},
       plain},
      {"PostScript from the US-English entry",
       {names({kFamily, Name{1, 0, 0, 6, Raw("Mac-PS")}, Name{3, 1, 0x809, 6, Utf16(u"UK-PS")},
               Name{3, 1, 0x409, 6, Utf16(u"US-PS")}})},
       Facts("US-PS", "Family", 400, 5, 0)},
      {"WWS family without OS/2", {names({kFamily, Name{3, 1, 0x409, 21, Utf16(u"WWS")}, kPostScript})},
       Facts("Family-Regular", "WWS", 400, 5, 0)},
      {"OS/2 too short, head read",
       {names({kFamily, kPostScript}), {sfnt::kOs2Tag, Os2Of(4, 900, 9, 1, 63)}, {sfnt::kHeadTag, HeadOf(3)}},
       Facts("Family-Regular", "Family", 700, 5, 1)},
      {"head of 53 bytes", {names({kFamily, kPostScript}), {sfnt::kHeadTag, HeadOf(3, 53)}}, std::nullopt},
      {"head of 40 bytes with OS/2", {names({kFamily, kPostScript}), {sfnt::kOs2Tag, Os2Of(4, 400, 5, 0)},
                                      {sfnt::kHeadTag, HeadOf(0, 40)}}, std::nullopt},

      {"oblique and italic from version 4", {names({kFamily, kPostScript}), {sfnt::kOs2Tag, Os2Of(4, 400, 5, 0x201)}},
       Facts("Family-Regular", "Family", 400, 5, 2)},
      {"oblique and italic before version 4",
       {names({kFamily, kPostScript}), {sfnt::kOs2Tag, Os2Of(3, 400, 5, 0x201)}},
       Facts("Family-Regular", "Family", 400, 5, 1)},
      {"weight class 9, width class 65535", {names({kFamily, kPostScript}), {sfnt::kOs2Tag, Os2Of(4, 9, 65535, 0)}},
       Facts("Family-Regular", "Family", 900, 9, 0)},
      {"weight class 1001, width class 0", {names({kFamily, kPostScript}), {sfnt::kOs2Tag, Os2Of(4, 1001, 0, 0)}},
       Facts("Family-Regular", "Family", 1000, 5, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(c.tables), c.facts) << c.what;
}

}  // namespace
}  // namespace fontengine

namespace fontengine {
namespace {

// A face is listed only with the tables an engine needs to open it: its
// horizontal metrics, and its outlines' table (CFF) or glyph locations
// (TrueType); an Apple 'true' face may go without metrics.
TEST(FaceFacts, NeedsTheTablesToOpenAFace) {
  const Table names{sfnt::kNameTag, NameTableOf({kFamily, kPostScript})};
  const Table hhea{kHhea, Buffer(36, 0)}, hmtx{kHmtx, Buffer(4, 0)}, loca{kLoca, Buffer(4, 0)};
  const Table cff{kCff, Buffer(8, 0)}, empty_loca{kLoca, {}};
  constexpr std::uint32_t kTrueType = 0x00010000;
  struct Case {
    const char* what;
    std::vector<Table> tables;
    std::uint32_t version;
    bool listed;
  };
  const Case cases[] = {
      {"TrueType with all", {names, hhea, hmtx, loca}, kTrueType, true},
      {"TrueType without hhea", {names, hmtx, loca}, kTrueType, false},
      {"TrueType without hmtx", {names, hhea, loca}, kTrueType, false},
      {"TrueType without loca", {names, hhea, hmtx}, kTrueType, false},
      {"TrueType with an empty loca", {names, hhea, hmtx, empty_loca}, kTrueType, false},
      {"TrueType with CFF for loca", {names, hhea, hmtx, cff}, kTrueType, false},
      {"CFF with all", {names, hhea, hmtx, cff}, sfnt::kCffVersion, true},
      {"CFF with CFF2", {names, hhea, hmtx, {MakeTag('C', 'F', 'F', '2'), Buffer(8, 0)}}, sfnt::kCffVersion, true},
      {"CFF without its table", {names, hhea, hmtx, loca}, sfnt::kCffVersion, false},
      {"Apple's tag without metrics", {names, loca}, sfnt::kAppleTrueTypeVersion, true},
      {"Apple's tag with hhea alone", {names, hhea, loca}, sfnt::kAppleTrueTypeVersion, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(c.tables, /*opening=*/false, c.version).has_value(), c.listed) << c.what;
  }

  // hmtx may run past the file's end; loca may not.
  const auto with_lengths = [&](std::uint32_t hmtx_length, std::uint32_t loca_length) {
    Buffer bytes = Font({names, {sfnt::kHeadTag, HeadOf(0)}, hhea, hmtx, loca});
    Set32(bytes, 12 + 16 * 3 + 12, hmtx_length);
    Set32(bytes, 12 + 16 * 4 + 12, loca_length);
    InMemory memory(bytes);
    const auto face = memory.DirectoryAt(0);
    return face && memory.Describe(*face).has_value();
  };
  EXPECT_TRUE(with_lengths(4, 4));
  EXPECT_TRUE(with_lengths(100000, 4));
  EXPECT_FALSE(with_lengths(4, 100000));
}

}  // namespace
}  // namespace fontengine
