/*
 * Parses font bytes in layers: opening a file settles how many faces it claims, a face gives
 * access to its table directory, and the table readers pick fields out of the spans found there.
 * Results are views or small values and no font data is copied, so the caller's bytes must outlive
 * the views. The raw big-endian reads check nothing, so each layer proves its bounds before using
 * them.
 */
#include "sfnt.h"

#include <algorithm>

namespace fontengine::sfnt {
namespace {

constexpr std::size_t kDirectoryHeader = 12;  // version, numTables, search fields
constexpr std::size_t kTableRecord = 16;      // tag, checksum, offset, length
constexpr std::size_t kCollectionHeader = 12;  // tag, version, numFonts
constexpr std::size_t kNameHeader = 6;         // format, count, stringOffset
constexpr std::size_t kNameRecord = 12;
constexpr std::size_t kOs2FsSelectionEnd = 64;
constexpr std::size_t kHeadMacStyleEnd = 46;

// Whether `length` bytes from `offset` lie inside `bytes`, without overflow.
bool Fits(Bytes bytes, std::size_t offset, std::size_t length) {
  // The first test keeps the subtraction from wrapping. In 100 bytes, offset 90 leaves 10: length
  // 10 fits and 11 does not, and offset 100 fits only with length 0.
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

// Callers check the bounds first.
std::uint16_t U16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }
std::uint32_t U32(Bytes b, std::size_t at) {
  // Each byte is widened to unsigned before the shift; a plain byte would promote to int, and 0x80
  // << 24 would reach its sign bit.
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

bool IsFontVersion(std::uint32_t tag) {
  return tag == kTrueTypeVersion || tag == kAppleTrueTypeVersion || tag == kCffVersion;
}

}  // namespace

bool HasFontSignature(Bytes bytes) {
  if (bytes.size() < 4) return false;
  const std::uint32_t tag = U32(bytes, 0);
  return IsFontVersion(tag) || tag == kCollectionTag;
}

std::optional<Face> Face::At(Bytes file, std::size_t offset) {
  if (!Fits(file, offset, kDirectoryHeader) || !IsFontVersion(U32(file, offset))) return std::nullopt;
  const std::uint16_t tables = U16(file, offset + 4);
  // Proves room for the whole record array, which TagAt and Record then read without further
  // checks. The tables themselves are not checked here, so a bad offset costs one table and not
  // the face.
  if (!Fits(file, offset + kDirectoryHeader, kTableRecord * tables)) return std::nullopt;
  return Face(file, offset, tables);
}

std::optional<Bytes> Face::Table(std::uint32_t tag) const {
  for (std::size_t i = 0; i < tables_; ++i) {
    if (TagAt(i) != tag) continue;
    const auto found = Record(i);
    // The first record with the tag decides: if its table lies outside the file, a later duplicate
    // is not tried.
    if (!found) return std::nullopt;
    return found->bytes;
  }
  return std::nullopt;
}

std::optional<TableRecord> Face::Record(std::size_t index) const {
  if (index >= tables_) return std::nullopt;
  const std::size_t record = offset_ + kDirectoryHeader + kTableRecord * index;
  // Table offsets count from the start of the file, not from this directory, so faces of a
  // collection can share tables.
  const std::size_t at = U32(file_, record + 8);
  const std::size_t length = U32(file_, record + 12);
  if (!Fits(file_, at, length)) return std::nullopt;
  return TableRecord{U32(file_, record), U32(file_, record + 4), file_.subspan(at, length)};
}

std::uint32_t Face::TagAt(std::size_t index) const {
  return index < tables_ ? U32(file_, offset_ + kDirectoryHeader + kTableRecord * index) : 0;
}

std::uint32_t Face::version() const { return U32(file_, offset_); }

std::optional<FontFile> FontFile::Open(Bytes bytes) {
  if (bytes.size() < 4) return std::nullopt;
  if (U32(bytes, 0) != kCollectionTag) {
    if (!Face::At(bytes, 0)) return std::nullopt;
    return FontFile(bytes, 1, false);
  }
  if (!Fits(bytes, 0, kCollectionHeader)) return std::nullopt;
  const std::uint32_t count = U32(bytes, 8);
  // The count is checked against the bytes before anything is sized by it.
  if (count == 0 || (bytes.size() - kCollectionHeader) / 4 < count) return std::nullopt;
  const FontFile file(bytes, count, true);
  if (!file.FaceAt(0)) return std::nullopt;
  return file;
}

std::optional<std::size_t> FontFile::DirectoryOffset(std::uint32_t index) const {
  if (index >= count_) return std::nullopt;
  if (!collection_) return 0;
  // Open has proved that all count_ offsets are present. With three faces they fill bytes 12 to
  // 23, so index 2 is read at 20 and a directory below 24 is refused.
  const std::size_t offset = U32(bytes_, kCollectionHeader + 4 * std::size_t{index});
  // A directory inside the header would read the header as a font.
  if (offset < kCollectionHeader + 4 * std::size_t{count_}) return std::nullopt;
  return offset;
}

std::optional<Face> FontFile::FaceAt(std::uint32_t index) const {
  const auto offset = DirectoryOffset(index);
  if (!offset) return std::nullopt;
  return Face::At(bytes_, *offset);
}

NameTable::NameTable(Bytes table) : table_(table) {
  if (!Fits(table, 0, kNameHeader)) return;
  const std::size_t declared = U16(table, 2);
  const std::size_t storage = U16(table, 4);
  // Only whole records count: a 35-byte table has room for (35 - 6) / 12 = 2, even if it declares
  // 40.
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
  // The offset is relative to the string storage, not to the table's start.
  if (!Fits(storage_, offset, length)) return std::nullopt;
  return NameEntry{U16(table_, record), U16(table_, record + 2), U16(table_, record + 4), U16(table_, record + 6),
                   storage_.subspan(offset, length)};
}

std::optional<Os2> ReadOs2(Bytes table) {
  // fsSelection, at bytes 62 and 63, is the last field read, so this one check covers all four.
  if (table.size() < kOs2FsSelectionEnd) return std::nullopt;
  return Os2{U16(table, 0), U16(table, 4), U16(table, 6), U16(table, 62)};
}

std::optional<std::uint16_t> ReadMacStyle(Bytes head) {
  if (head.size() < kHeadMacStyleEnd) return std::nullopt;
  return U16(head, 44);
}

}  // namespace fontengine::sfnt
