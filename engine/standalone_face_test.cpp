// A face shown as a font of its own: the tables the shared reader sees, at
// their bytes in the file, under a directory and names made for it.
#include "standalone_face.h"

#include "engine_test_support.h"
#include "face_facts.h"
#include "rules_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fontengine {
namespace {

const std::string kFonts = FONTLOOP_TEST_FONTS_DIR;

using Buffer = std::vector<std::uint8_t>;

std::uint32_t U32(const Buffer& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
void Put32(Buffer& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

Buffer Flat(const StandaloneFace& view) {
  Buffer flat(static_cast<std::size_t>(view.size()));
  EXPECT_TRUE(view.CopyTo(0, flat));
  return flat;
}

// Every face of the fixtures, and one whose directory names a table twice
// and one that lies past the end: the view holds exactly the tables the
// reader sees, each at its own bytes, sorted by tag, and names the face
// in full.
TEST(StandaloneFace, HoldsTheTablesTheReaderSees) {
  Buffer odd = engine_test::Slurp(kFonts + "/single.ttf");
  ASSERT_GT(odd.size(), 12u + 16 * 3);
  Put32(odd, 12 + 16 * 1, U32(odd, 12));            // record 1 now has record 0's tag
  Put32(odd, 12 + 16 * 2 + 8, 0xFFFFFF00);          // record 2's table lies past the end
  std::vector<Buffer> files = {odd};
  for (const char* name : {"single.ttf", "cff.otf", "collection.ttc", "true_tag.ttf", "name_count_past_end.ttf",
                           "no_style_mac_1_6.ttf"}) {
    files.push_back(engine_test::Slurp(kFonts + "/" + name));
  }
  for (const Buffer& bytes : files) {
    InMemory memory(bytes);
    const auto file = memory.Open();
    ASSERT_TRUE(file);
    for (std::uint32_t i = 0; i < file->face_count(); ++i) {
      const auto face = memory.FaceAt(*file, i);
      ASSERT_TRUE(face);
      const auto view = StandaloneFace::Of(*face, bytes);
      ASSERT_TRUE(view);
      const Buffer flat = Flat(*view);
      InMemory shown_memory(flat);
      const auto shown = shown_memory.Open();
      ASSERT_TRUE(shown);
      EXPECT_FALSE(shown->is_collection());
      const auto alone = shown_memory.FaceAt(*shown, 0);
      ASSERT_TRUE(alone);
      EXPECT_EQ(alone->version(), face->version() == sfnt::kCffVersion ? sfnt::kCffVersion : sfnt::kTrueTypeVersion);

      std::uint32_t last_tag = 0;
      std::size_t tables = 0;
      for (std::size_t r = 0; r < alone->table_count(); ++r) {
        const auto record = alone->Record(r);
        ASSERT_TRUE(record);
        EXPECT_LT(last_tag, record->tag) << "sorted, each tag once";
        last_tag = record->tag;
        if (record->tag == sfnt::kNameTag) continue;
        ++tables;
        const auto original = face->Table(record->tag);
        ASSERT_TRUE(original);
        EXPECT_EQ(record->length, original->length);
        // In place, not copied.
        const auto in_place = view->InPlace(record->offset, record->length);
        ASSERT_TRUE(in_place);
        EXPECT_EQ(in_place->data(), bytes.data() + original->offset);
      }
      std::size_t seen = 0;
      for (std::size_t r = 0; r < face->table_count(); ++r) {
        const auto record = face->Record(r);
        const auto first = record ? face->Table(record->tag) : std::nullopt;
        if (first && record->tag != sfnt::kNameTag && *first == *record) ++seen;
      }
      EXPECT_EQ(tables, seen);
      const auto names = alone->Table(sfnt::kNameTag);
      ASSERT_TRUE(names);
      const Buffer name_bytes(flat.begin() + static_cast<std::ptrdiff_t>(names->offset),
                              flat.begin() + static_cast<std::ptrdiff_t>(names->offset + names->length));
      const sfnt::NameTable table(name_bytes);
      EXPECT_EQ(table.size(), 4u);
    }
  }
}

TEST(StandaloneFace, PiecesAcrossTheHeadAreCopied) {
  const Buffer bytes = engine_test::Slurp(kFonts + "/single.ttf");
  InMemory memory(bytes);
  const auto face = memory.DirectoryAt(0);
  ASSERT_TRUE(face);
  const auto view = StandaloneFace::Of(*face, bytes);
  ASSERT_TRUE(view);
  const std::uint64_t head = view->size() - bytes.size();
  EXPECT_TRUE(view->InPlace(0, head));
  EXPECT_EQ(view->InPlace(head, bytes.size())->data(), bytes.data());
  EXPECT_EQ(view->InPlace(head, 0)->data(), bytes.data());  // an empty table at the file's start
  EXPECT_FALSE(view->InPlace(head - 1, 2));
  EXPECT_FALSE(view->InPlace(view->size(), 1));
  EXPECT_FALSE(view->InPlace(UINT64_MAX, 2));
  EXPECT_TRUE(view->InPlace(view->size(), 0));

  Buffer across(8);
  ASSERT_TRUE(view->CopyTo(head - 4, across));
  EXPECT_EQ(Buffer(across.begin() + 4, across.end()), Buffer(bytes.begin(), bytes.begin() + 4));
  EXPECT_FALSE(view->CopyTo(view->size() - 4, across));
}

}  // namespace
}  // namespace fontengine
