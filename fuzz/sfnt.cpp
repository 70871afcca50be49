// The sfnt reader and the face rules on plain bytes, read by ranges: the
// file, every face, table lookups, every name record decoded every way, OS/2,
// head, the face's description and the face shown alone. Every range read
// lies inside the input, a table lookup gives the first record with its tag
// as the directory says, decoded names are well-formed UTF-8 without NUL,
// the facts stay in their ranges, and a face shown alone is one font with
// the tables the reader sees, read in place.
// The target's own work is linear in the tables and name records of the faces
// it looks at, so a walk in the reader that is not shows up as a timeout.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.h"
#include "check.h"
#include "face_facts.h"
#include "name_text.h"
#include "range_reader.h"
#include "sfnt.h"
#include "standalone_face.h"
#include "utf8_oracle.h"

namespace {

using fontengine::Bytes;
using fontengine::RangeReader;
using fontengine::sfnt::Face;
using fontengine::sfnt::FontFile;
using fontengine::sfnt::TableRecord;
using fontloop::fuzz::Check;

// Lookups of the tags of a face's first records, beside name, OS/2 and head:
// enough to meet repeated tags without a walk per record.
constexpr std::size_t kRecordTagsLookedUp = 8;
// Faces of a collection looked at: each may cost its tables and names in
// full, and an input may name one face any number of times.
constexpr std::uint32_t kFacesLookedAt = 16;

// The input, read only where it holds bytes.
class CheckedSource final : public fontengine::ByteSource {
 public:
  explicit CheckedSource(Bytes input) : input_(input) {}
  std::uint64_t size() const override { return input_.size(); }
  fontengine::Read<void> Fill(std::uint64_t offset, std::span<std::uint8_t> into) override {
    Check(offset <= input_.size() && into.size() <= input_.size() - offset, "a read outside the input");
    std::copy_n(input_.data() + offset, into.size(), into.data());
    return {};
  }

 private:
  Bytes input_;
};

std::string_view Text(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// A big-endian value as the target reads it for itself.
std::uint32_t Be(Bytes b, std::size_t at, std::size_t length) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < length; ++i) v = (v << 8) | b[at + i];
  return v;
}

bool IsCleanName(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  for (const auto& unit : fontloop::fuzz::SplitUtf8(text)) {
    if (!unit.valid) return false;
  }
  return true;
}

// Face::Table(tag) against the directory: the first record with the tag,
// when its table lies inside the file; none otherwise.
void CheckLookup(Bytes input, const Face& face, std::uint32_t tag) {
  const std::size_t directory = static_cast<std::size_t>(face.offset());
  const std::size_t tables = Be(input, directory + 4, 2);
  std::optional<TableRecord> expected;
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = directory + 12 + 16 * i;
    if (Be(input, record, 4) != tag) continue;
    const std::uint64_t at = Be(input, record + 8, 4);
    const std::uint64_t length = Be(input, record + 12, 4);
    if (at + length <= input.size()) {
      expected = TableRecord{tag, Be(input, record + 4, 4), at, static_cast<std::uint32_t>(length)};
    }
    break;
  }
  const auto found = face.Table(tag);
  Check(found.has_value() == expected.has_value(), "table found or missed against its directory");
  if (found) Check(*found == *expected, "table is not its record's");
}

void CheckTables(Bytes input, const Face& face) {
  const std::size_t directory = static_cast<std::size_t>(face.offset());
  Check(directory <= input.size() && input.size() - directory >= 12, "directory header outside the file");
  const std::size_t tables = Be(input, directory + 4, 2);
  Check(input.size() - directory - 12 >= 16 * tables, "table records outside the file");
  Check(face.table_count() == tables, "a directory of another count");
  for (const std::uint32_t tag : {fontengine::sfnt::kNameTag, fontengine::sfnt::kOs2Tag, fontengine::sfnt::kHeadTag}) {
    CheckLookup(input, face, tag);
  }
  for (std::size_t i = 0; i < tables && i < kRecordTagsLookedUp; ++i) {
    CheckLookup(input, face, Be(input, directory + 12 + 16 * i, 4));
  }
}

void CheckNames(Bytes table) {
  const fontengine::sfnt::NameTable names(table);
  const std::size_t room = table.size() < 6 ? 0 : (table.size() - 6) / 12;
  Check(names.size() <= room, "more name records than the table holds");
  Check(!names.Entry(names.size()), "a name record past the last");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto entry = names.Entry(i);
    if (!entry) continue;
    Check(entry->text.data() >= table.data() && entry->text.data() + entry->text.size() <= table.data() + table.size(),
          "name text outside its table");
    const auto* bytes = entry->text.data();
    const std::size_t length = entry->text.size();
    for (const std::string& decoded : {fontengine::Utf16BeToUtf8(bytes, length),
                                       fontengine::MacRomanToUtf8(bytes, length),
                                       fontengine::AsciiToUtf8(bytes, length)}) {
      Check(IsCleanName(decoded), "decoded name is not clean UTF-8", {Text(entry->text), decoded});
    }
  }
}

void CheckFacts(Bytes input, const Face& face, RangeReader& reader) {
  const auto described = fontengine::DescribeFace(face, reader);
  Check(described || described.error() == fontengine::Failure::kNotAFont, "bytes in memory that fail to read");
  if (!described) return;
  const auto& facts = *described;
  Check(!facts.family.empty() && IsCleanName(facts.family), "family name empty or not clean UTF-8",
        {facts.family});
  Check(IsCleanName(facts.postscript), "PostScript name not clean UTF-8", {facts.postscript});
  const auto head = face.Table(fontengine::sfnt::kHeadTag);
  Check(head && head->length >= 54, "a face described without a head of full size");
  Check(fontengine::HasTablesToOpen(face), "a face described without the tables to open it");
  const fontengine::FaceStyle& style = facts.style;
  const std::string numbers =
      std::to_string(style.weight()) + " " + std::to_string(style.width()) + " " + std::to_string(style.slant());
  Check(style.weight() >= 0 && style.weight() <= 1000 && style.width() >= 1 && style.width() <= 9 &&
            style.slant() >= 0 && style.slant() <= 2,
        "weight, width or slant outside its range", {numbers});
  const auto os2 = face.Table(fontengine::sfnt::kOs2Tag);
  const auto fields = os2 ? fontengine::sfnt::ReadOs2(input.subspan(os2->offset, os2->length)) : std::nullopt;
  if (!fields) {
    Check(style.width() == 5 && (style.weight() == 400 || style.weight() == 700) && style.slant() <= 1,
          "facts without OS/2 that head cannot give", {numbers});
  } else if (fields->version < 4) {
    Check(style.slant() <= 1, "oblique before OS/2 version 4", {numbers});
  }
}

// The face shown alone: one font, whose tables other than `name` are the
// face's own as the reader sees them, each once, in place in the input.
void CheckAlone(Bytes input, const Face& face) {
  const auto view = fontengine::StandaloneFace::Of(face, input);
  if (!view) return;
  Check(view->size() >= input.size(), "the view is shorter than the file");
  std::vector<std::uint8_t> flat(static_cast<std::size_t>(view->size()));
  Check(view->CopyTo(0, flat), "the view cannot be copied whole");
  CheckedSource source(flat);
  RangeReader reader(source);
  Check(reader.Start().has_value(), "the view cannot be read");
  const auto shown = FontFile::Open(reader);
  Check(shown.has_value() && !shown->is_collection(), "the view is not one font");
  const auto alone = shown->FaceAt(reader, 0);
  Check(alone.has_value(), "the view's face is missing");
  const std::size_t head = flat.size() - input.size();
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < alone->table_count(); ++i) {
    const auto record = alone->Record(i);
    Check(record.has_value(), "a table of the view lies outside it");
    Check(i == 0 || record->tag > last, "the view's tables are not sorted, each once");
    last = record->tag;
    if (record->tag == fontengine::sfnt::kNameTag) continue;
    const auto own = face.Table(record->tag);
    Check(own.has_value() && record->offset >= head && own->offset == record->offset - head &&
              own->length == record->length,
          "a table of the view is not the face's own");
    const auto in_place = view->InPlace(record->offset, record->length);
    Check(in_place.has_value() && in_place->data() == input.data() + own->offset,
          "a table of the view is not read in place");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes input(data, size);
  CheckedSource source(input);
  RangeReader reader(source);
  if (!reader.Start()) return 0;
  const auto file = FontFile::Open(reader);
  if (!file) {
    Check(file.error() == fontengine::Failure::kNotAFont, "bytes in memory that fail to read");
    return 0;
  }

  const std::uint32_t count = file->face_count();
  Check(count >= 1, "a file without faces");
  Check(file->is_collection() ? count <= (size - 12) / 4 : count == 1, "more faces than the header holds");
  Check(!file->FaceAt(reader, count), "a face past the last");

  Check(file->FaceAt(reader, 0).has_value(), "the first face of an opened file is missing");
  // Faces past the first are read when asked for; a few of them are enough.
  for (std::uint32_t i = 0; i < count && i < kFacesLookedAt; ++i) {
    const auto face = file->FaceAt(reader, i);
    if (!face) continue;
    if (file->is_collection()) Check(face->offset() >= 12 + 4 * std::uint64_t{count}, "directory inside the header");
    CheckTables(input, *face);
    if (const auto names = face->Table(fontengine::sfnt::kNameTag)) {
      CheckNames(input.subspan(static_cast<std::size_t>(names->offset), names->length));
    }
    CheckFacts(input, *face, reader);
    CheckAlone(input, *face);
  }
  return 0;
}
