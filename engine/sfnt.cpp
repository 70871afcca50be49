/*
 * Turns the big-endian bytes of a font file into face directories, name entries and a few style
 * fields. FontFile::Open looks at the first tag and proves the first face readable; FaceAt then
 * finds a face's directory through DirectoryOffset and hands it to Face::At, which copies the
 * table records. ReadTable fetches a table's bytes, and NameTable, ReadOs2 and ReadMacStyle parse
 * such bytes in memory. A view of the reader lasts only until the next one, so values are taken
 * out of it before another is asked for.
 */
#include "sfnt.h"

#include <algorithm>
#include <new>

namespace fontengine::sfnt {
namespace {

constexpr std::size_t kDirectoryHeader = 12;   // version, numTables, search fields
constexpr std::size_t kTableRecord = 16;       // tag, checksum, offset, length
constexpr std::size_t kCollectionHeader = 12;  // tag, version, numFonts
constexpr std::size_t kNameHeader = 6;         // format, count, stringOffset
constexpr std::size_t kNameRecord = 12;

// Whether `length` bytes from `offset` lie inside `bytes`, without overflow.
bool Fits(Bytes bytes, std::size_t offset, std::size_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

// Callers check the bounds first.
std::uint16_t U16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }
std::uint32_t U32(Bytes b, std::size_t at) {
  // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more shifted by
  // 24 would reach the sign bit.
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

// The collection tag is left out, so a collection's offset that leads to another 'ttcf' header is
// refused as a face.
bool IsFontVersion(std::uint32_t tag) {
  return tag == kTrueTypeVersion || tag == kAppleTrueTypeVersion || tag == kCffVersion;
}

}  // namespace

bool HasFontSignature(Bytes bytes) {
  if (bytes.size() < 4) return false;
  const std::uint32_t tag = U32(bytes, 0);
  return IsFontVersion(tag) || tag == kCollectionTag;
}

Read<void> Face::Check(RangeReader& file, std::uint64_t offset) {
  const auto header = file.View(offset, kDirectoryHeader);
  if (!header) return std::unexpected(header.error());
  if (!IsFontVersion(U32(*header, 0))) return Fails(Failure::kNotAFont);
  // The view above proved that offset + 12 lies inside the file, so this sum cannot wrap. A count
  // of 200 needs 3,200 bytes behind the header.
  if (!file.Holds(offset + kDirectoryHeader, kTableRecord * U16(*header, 4))) return Fails(Failure::kNotAFont);
  return {};
}

Read<Face> Face::At(RangeReader& file, std::uint64_t offset) {
  const auto header = file.View(offset, kDirectoryHeader);
  if (!header) return std::unexpected(header.error());
  const std::uint32_t version = U32(*header, 0);
  if (!IsFontVersion(version)) return Fails(Failure::kNotAFont);
  // Taken out now, since the next View ends the header's bytes.
  const std::uint16_t tables = U16(*header, 4);
  const auto records = file.View(offset + kDirectoryHeader, kTableRecord * tables);
  if (!records) return std::unexpected(records.error());
  Face face(offset, version, file.size());
  try {
    face.records_.reserve(tables);
  } catch (const std::bad_alloc&) {
    return Fails(Failure::kNoMemory);
  }
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t at = kTableRecord * i;
    // Kept even when the table lies outside the file; Table, Has and Record judge that at each
    // lookup.
    face.records_.push_back({U32(*records, at), U32(*records, at + 4), U32(*records, at + 8), U32(*records, at + 12)});
  }
  return face;
}

std::optional<TableRecord> Face::Table(std::uint32_t tag) const {
  for (const TableRecord& r : records_) {
    if (r.tag != tag) continue;
    // The first record with the tag decides: a later duplicate is not tried, whereas Has accepts
    // any that fits.
    if (!Inside(r)) return std::nullopt;
    return r;
  }
  return std::nullopt;
}

bool Face::Has(std::uint32_t tag, bool may_run_past_end) const {
  return std::ranges::any_of(records_, [&](const TableRecord& r) {
    // In a file of 1,000 bytes, a table at 900 of length 200 counts only with `may_run_past_end`;
    // one at 1,000 never does.
    return r.tag == tag && r.length != 0 && r.offset < file_size_ && (may_run_past_end || Inside(r));
  });
}

std::optional<TableRecord> Face::Record(std::size_t index) const {
  if (index >= records_.size() || !Inside(records_[index])) return std::nullopt;
  return records_[index];
}

Read<std::vector<std::uint8_t>> ReadTable(RangeReader& file, const TableRecord& record, std::size_t most) {
  return file.Copy(record.offset, std::min<std::size_t>(record.length, most));
}

Read<FontFile> FontFile::Open(RangeReader& file) {
  const auto tag = file.View(0, 4);
  if (!tag) return std::unexpected(tag.error());
  if (U32(*tag, 0) != kCollectionTag) {
    // The face is read only as proof and dropped; FaceAt reads it again.
    if (auto face = Face::At(file, 0); !face) return std::unexpected(face.error());
    return FontFile(1, false);
  }
  const auto header = file.View(0, kCollectionHeader);
  if (!header) return std::unexpected(header.error());
  // The view of 12 bytes succeeded, so the subtraction below cannot wrap. A 24-byte file has room
  // for (24 - 12) / 4 = 3 offsets.
  const std::uint32_t count = U32(*header, 8);
  // The count is checked against the file before anything is sized by it.
  if (count == 0 || (file.size() - kCollectionHeader) / 4 < count) return Fails(Failure::kNotAFont);
  const FontFile opened(count, true);
  if (auto face = opened.FaceAt(file, 0); !face) return std::unexpected(face.error());
  return opened;
}

Read<std::uint64_t> FontFile::DirectoryOffset(RangeReader& file, std::uint32_t index) const {
  if (index >= count_) return Fails(Failure::kNotAFont);
  if (!collection_) return 0;
  // Widened first, as 4 * index can pass 32 bits.
  const auto at = file.View(kCollectionHeader + 4 * std::uint64_t{index}, 4);
  if (!at) return std::unexpected(at.error());
  const std::uint64_t offset = U32(*at, 0);
  // A directory inside the header would read the header as a font.
  if (offset < kCollectionHeader + 4 * std::uint64_t{count_}) return Fails(Failure::kNotAFont);
  return offset;
}

Read<Face> FontFile::FaceAt(RangeReader& file, std::uint32_t index) const {
  const auto offset = DirectoryOffset(file, index);
  if (!offset) return std::unexpected(offset.error());
  return Face::At(file, *offset);
}

// Holds views, not copies: the table's bytes must outlive this object and the entries it gives.
NameTable::NameTable(Bytes table) : table_(table) {
  if (!Fits(table, 0, kNameHeader)) return;
  const std::size_t declared = U16(table, 2);
  const std::size_t storage = U16(table, 4);
  // Three records declared in 23 bytes leave (23 - 6) / 12 = 1.
  count_ = std::min(declared, (table.size() - kNameHeader) / kNameRecord);
  // Storage said to begin past the table is empty, at the table's end, so
  // that even an empty text lies inside the table.
  storage_ = table.subspan(std::min(storage, table.size()));
}

std::optional<NameEntry> NameTable::Entry(std::size_t index) const {
  if (index >= count_) return std::nullopt;
  const std::size_t record = kNameHeader + kNameRecord * index;
  const std::size_t length = U16(table_, record + 8);
  const std::size_t offset = U16(table_, record + 10);
  // The text's offset counts from the storage, not from the table's start.
  if (!Fits(storage_, offset, length)) return std::nullopt;
  return NameEntry{U16(table_, record), U16(table_, record + 2), U16(table_, record + 4), U16(table_, record + 6),
                   storage_.subspan(offset, length)};
}

std::optional<Os2> ReadOs2(Bytes table) {
  // fsSelection, at 62, is the last field read, so this one check covers all four.
  if (table.size() < kOs2FsSelectionEnd) return std::nullopt;
  return Os2{U16(table, 0), U16(table, 4), U16(table, 6), U16(table, 62)};
}

std::optional<std::uint16_t> ReadMacStyle(Bytes head) {
  if (head.size() < kHeadMacStyleEnd) return std::nullopt;
  return U16(head, 44);
}

}  // namespace fontengine::sfnt
