/*
 * Makes one face readable as a font file by putting a generated head in front of the file's bytes.
 * Of picks and sorts the table records, adds the made name table, lays out the head and writes it
 * with every file offset shifted by the head's length. InPlace and CopyTo then treat head and file
 * as one range: offsets below the head's size fall in the head, the rest in the file less that
 * size. The file's bytes are borrowed, so they must outlive the view.
 */
#include "standalone_face.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace fontengine {
namespace {

constexpr std::size_t kDirectoryHeader = 12;
constexpr std::size_t kTableRecord = 16;

// Big-endian, as font files are; bits above the low 16 are dropped. 0x0409 becomes the bytes 04
// 09.
void Put16(std::vector<std::uint8_t>& b, std::size_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void Put32(std::vector<std::uint8_t>& b, std::uint64_t v) {
  Put16(b, static_cast<std::size_t>((v >> 16) & 0xFFFF));
  Put16(b, static_cast<std::size_t>(v & 0xFFFF));
}

// The `name` table of the view: four Windows US-English names in UTF-16,
// records in the order the format asks for (by name ID here).
std::vector<std::uint8_t> NameTable() {
  constexpr std::string_view kFamily = "Face";
  const std::pair<std::uint16_t, std::string_view> names[] = {
      {1, kFamily}, {2, "Regular"}, {4, kFamily}, {6, kFamily}};
  constexpr std::size_t kCount = std::size(names);
  std::vector<std::uint8_t> table;
  Put16(table, 0);                   // format
  Put16(table, kCount);              // count
  // Strings start after the 6-byte header and four 12-byte records, at 54.
  Put16(table, 6 + 12 * kCount);     // stringOffset
  std::size_t at = 0;
  // Offsets count from the string area: 0, 8, 22 and 30 for texts of 8, 14, 8 and 8 bytes, so the
  // table is 92 bytes.
  for (const auto& [id, text] : names) {
    Put16(table, 3), Put16(table, 1), Put16(table, 0x409), Put16(table, id);
    Put16(table, 2 * text.size()), Put16(table, at);
    at += 2 * text.size();
  }
  // Same order as the records, or their offsets would point at the wrong text.
  for (const auto& [id, text] : names) {
    for (const char c : text) Put16(table, static_cast<std::uint8_t>(c));
  }
  return table;
}

}  // namespace

std::optional<StandaloneFace> StandaloneFace::Of(const sfnt::Face& face, sfnt::Bytes file) {
  // The tables the shared reader sees: the first record of each tag whose
  // table lies inside the file, and no `name` of the face's own.
  // (tag, record index), sorted: the first record of each tag comes first
  // among its kind.
  std::vector<std::pair<std::uint32_t, std::size_t>> order;
  order.reserve(face.table_count());
  for (std::size_t i = 0; i < face.table_count(); ++i) order.emplace_back(face.TagAt(i), i);
  std::ranges::sort(order);
  std::vector<sfnt::TableRecord> records;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto [tag, index] = order[k];
    // Compares with the sorted list, not with what was kept: when a tag's first record is dropped,
    // a later duplicate does not take its place.
    if (tag == sfnt::kNameTag || (k > 0 && order[k - 1].first == tag)) continue;
    const auto record = face.Record(index);
    if (record && record->offset + record->length <= file.size()) records.push_back(*record);
  }
  const std::vector<std::uint8_t> name = NameTable();
  // A placeholder put in tag order; its offset and length are filled in when the directory is
  // written. It must be in before the records are counted.
  records.insert(std::ranges::upper_bound(records, sfnt::kNameTag, {}, &sfnt::TableRecord::tag),
                 sfnt::TableRecord{sfnt::kNameTag, 0, 0, 0});

  const std::size_t tables = records.size();
  const std::size_t name_at = kDirectoryHeader + kTableRecord * tables;
  // The file's bytes start on a 4-byte boundary, as its tables expect.
  const std::size_t file_at = (name_at + name.size() + 3) & ~std::size_t{3};
  if (std::uint64_t{file_at} + file.size() > 0xFFFFFFFFu) return std::nullopt;

  // For 10 tables: search 8, selector 3, so the fields are 128, 3 and 32.
  std::size_t search = 1, selector = 0;
  while (search * 2 <= tables) search *= 2, ++selector;
  std::vector<std::uint8_t> head;
  head.reserve(file_at);
  Put32(head, face.version() == sfnt::kCffVersion ? sfnt::kCffVersion : sfnt::kTrueTypeVersion);
  Put16(head, tables), Put16(head, search * kTableRecord), Put16(head, selector);
  Put16(head, (tables - search) * kTableRecord);
  for (const auto& record : records) {
    const bool own_name = record.tag == sfnt::kNameTag;
    const std::uint64_t at = own_name ? name_at : file_at + record.offset;
    Put32(head, record.tag), Put32(head, own_name ? 0 : record.checksum), Put32(head, at);
    Put32(head, own_name ? name.size() : record.length);
  }
  head.insert(head.end(), name.begin(), name.end());
  // The head must end exactly at file_at, since the record offsets were computed from it.
  head.resize(file_at, 0);
  return StandaloneFace(std::move(head), file);
}

std::optional<sfnt::Bytes> StandaloneFace::InPlace(std::uint64_t offset, std::uint64_t length) const {
  // Subtracting after the first test keeps a huge offset plus length from wrapping round.
  if (offset > size() || length > size() - offset) return std::nullopt;
  if (offset >= head_.size()) {
    return file_.subspan(static_cast<std::size_t>(offset - head_.size()), static_cast<std::size_t>(length));
  }
  if (offset + length <= head_.size()) {
    return sfnt::Bytes(head_).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }
  return std::nullopt;
}

bool StandaloneFace::CopyTo(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > size() || out.size() > size() - offset) return false;
  std::size_t done = 0;
  // With a head of 264 bytes, 8 bytes at 260 take 4 from the head, then 4 from the file's start.
  if (offset < head_.size()) {
    done = std::min(out.size(), head_.size() - static_cast<std::size_t>(offset));
    std::memcpy(out.data(), head_.data() + offset, done);
    offset += done;
  }
  if (done < out.size()) {
    std::memcpy(out.data() + done, file_.data() + (offset - head_.size()), out.size() - done);
  }
  return true;
}

}  // namespace fontengine
