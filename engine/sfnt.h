// A reader of the sfnt structures that describe a face: the collection
// header, a face's table directory, and the `name`, `OS/2`, `head` and
// `fvar` tables.
// It reads a file through a RangeReader, only the ranges it needs, and every
// offset and length is checked against the file's size, or against the bytes
// read, before anything is read through it: whatever does not fit is "no
// such value" (an empty optional, or kNotAFont), never a read outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "byte_source.h"
#include "range_reader.h"

namespace fontengine::sfnt {

using fontengine::Bytes;

constexpr std::uint32_t MakeTag(char a, char b, char c, char d) {
  return (std::uint32_t{static_cast<std::uint8_t>(a)} << 24) | (std::uint32_t{static_cast<std::uint8_t>(b)} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(c)} << 8) | std::uint32_t{static_cast<std::uint8_t>(d)};
}

constexpr std::uint32_t kNameTag = MakeTag('n', 'a', 'm', 'e');
constexpr std::uint32_t kOs2Tag = MakeTag('O', 'S', '/', '2');
constexpr std::uint32_t kHeadTag = MakeTag('h', 'e', 'a', 'd');

constexpr std::uint32_t kTrueTypeVersion = 0x00010000;
constexpr std::uint32_t kAppleTrueTypeVersion = MakeTag('t', 'r', 'u', 'e');
constexpr std::uint32_t kCffVersion = MakeTag('O', 'T', 'T', 'O');
constexpr std::uint32_t kCollectionTag = MakeTag('t', 't', 'c', 'f');

// Whether `bytes` begin as a font file this reader takes: the version tag of
// a TrueType font (0x00010000 or Apple's 'true'), a CFF-flavoured one
// ('OTTO'), or a collection's 'ttcf'. Looks at the first four bytes only.
bool HasFontSignature(Bytes bytes);

// One record of a table directory: where its table lies in the file.
struct TableRecord {
  std::uint32_t tag;
  std::uint32_t checksum;
  std::uint64_t offset;
  std::uint32_t length;
  bool operator==(const TableRecord&) const = default;
};

// One face's table directory, read from the file.
class Face {
 public:
  // The directory at `offset`: a TrueType (0x00010000 or 'true') or
  // CFF-flavoured ('OTTO') version tag, and every table record inside the
  // file. kNotAFont otherwise.
  static Read<Face> At(RangeReader& file, std::uint64_t offset);
  // Whether a directory At takes lies at `offset`, without reading its records.
  static Read<void> Check(RangeReader& file, std::uint64_t offset);

  // The record of the table with `tag` (the first, should there be several),
  // when its table lies inside the file.
  std::optional<TableRecord> Table(std::uint32_t tag) const;

  // Whether some record with `tag` has a table of some bytes that starts
  // inside the file and, unless `may_run_past_end`, ends inside it: what an
  // engine that opens the face finds of it.
  bool Has(std::uint32_t tag, bool may_run_past_end = false) const;

  // The number of records in the directory, and record `index` of them when
  // its table lies inside the file (none otherwise).
  std::uint16_t table_count() const { return static_cast<std::uint16_t>(records_.size()); }
  std::optional<TableRecord> Record(std::size_t index) const;
  // The tag of record `index`, 0 .. table_count()-1, whether or not its table
  // lies inside the file.
  std::uint32_t TagAt(std::size_t index) const { return index < records_.size() ? records_[index].tag : 0; }

  // The version tag the directory starts with.
  std::uint32_t version() const { return version_; }
  // Where the directory starts in the file.
  std::uint64_t offset() const { return offset_; }

 private:
  Face(std::uint64_t offset, std::uint32_t version, std::uint64_t file_size)
      : offset_(offset), version_(version), file_size_(file_size) {}
  bool Inside(const TableRecord& r) const { return r.offset <= file_size_ && r.length <= file_size_ - r.offset; }

  std::uint64_t offset_;
  std::uint32_t version_;
  std::uint64_t file_size_;
  std::vector<TableRecord> records_;  // as the directory says them
};

// The bytes of the table of `record`, up to its first `most`; the record is
// one of a face of `file`, so its table lies inside the file.
Read<std::vector<std::uint8_t>> ReadTable(RangeReader& file, const TableRecord& record, std::size_t most);

// The faces of a font file: a single font, or a collection ('ttcf').
class FontFile {
 public:
  // kNotAFont unless the file is one font as Face::At takes it, or a
  // collection whose offset table lies inside the file and whose first face
  // is such a font behind the collection's header. The other faces of a
  // collection are read when asked for (FaceAt), so that one broken face
  // costs only itself and the faces after it. Reads the header and the first
  // face, whatever number of faces the header claims.
  static Read<FontFile> Open(RangeReader& file);

  std::uint32_t face_count() const { return count_; }
  bool is_collection() const { return collection_; }

  // Where face `index`'s directory starts: kNotAFont outside 0 ..
  // face_count()-1, or for a directory inside the collection's header. Two
  // faces whose directories start at the same offset are one face.
  Read<std::uint64_t> DirectoryOffset(RangeReader& file, std::uint32_t index) const;

  // Face `index`; kNotAFont when DirectoryOffset gives none or its directory
  // does not lie inside the file.
  Read<Face> FaceAt(RangeReader& file, std::uint32_t index) const;

 private:
  FontFile(std::uint32_t count, bool collection) : count_(count), collection_(collection) {}

  std::uint32_t count_;
  bool collection_;
};

// The name table's platform IDs that the engine reads entries of.
constexpr std::uint16_t kUnicodePlatform = 0;
constexpr std::uint16_t kMacPlatform = 1;
constexpr std::uint16_t kWindowsPlatform = 3;

struct NameEntry {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::uint16_t language;
  std::uint16_t name_id;
  Bytes text;  // inside the table's string storage
};

// The records of a `name` table, read into memory.
class NameTable {
 public:
  // The most bytes of a `name` table that can matter: 65,535 records, and
  // texts that start at most 65,535 bytes into a storage that starts at most
  // 65,535 bytes into the table, each at most 65,535 bytes long, all lie in
  // them. A longer table read only this far gives the same entries.
  static constexpr std::size_t kMostBytesThatMatter = 6 + 12 * std::size_t{0xFFFF};

  // A table too short for its header has no records.
  explicit NameTable(Bytes table);

  // The records that lie wholly inside the table.
  std::size_t size() const { return count_; }
  // Record `index`; none when its text lies outside the string storage.
  std::optional<NameEntry> Entry(std::size_t index) const;

 private:
  Bytes table_;
  Bytes storage_;
  std::size_t count_ = 0;
};

struct Os2 {
  std::uint16_t version;
  std::uint16_t weight_class;
  std::uint16_t width_class;
  std::uint16_t fs_selection;
};

// The bytes of `OS/2` that Os2 is read from, and of `head` up to macStyle.
constexpr std::size_t kOs2FsSelectionEnd = 64;
constexpr std::size_t kHeadMacStyleEnd = 46;

// None when the table is too short to hold fsSelection.
std::optional<Os2> ReadOs2(Bytes table);

// head.macStyle; none when the table is too short to hold it.
std::optional<std::uint16_t> ReadMacStyle(Bytes head);

constexpr std::uint32_t kFvarTag = MakeTag('f', 'v', 'a', 'r');

// One variation axis; values are 16.16 fixed.
struct VariationAxis {
  std::uint32_t tag;
  std::int32_t minimum;
  std::int32_t default_value;
  std::int32_t maximum;
  std::uint16_t flags;
  std::uint16_t name_id;
  bool hidden() const { return (flags & 1u) != 0; }
  bool operator==(const VariationAxis&) const = default;
};

// One named instance: one coordinate per axis, in the axes' order.
struct NamedInstance {
  std::uint16_t subfamily_name_id;
  std::optional<std::uint16_t> postscript_name_id;  // when the table's instances carry one
  std::vector<std::int32_t> coordinates;
  bool operator==(const NamedInstance&) const = default;
};

struct Variations {
  std::vector<VariationAxis> axes;
  std::vector<NamedInstance> instances;
};

// The axes and instances of an `fvar` table's bytes, or none when the table
// is not one that is used: a version other than 1, no axes, axis records of
// another size than 20 bytes, an instance size other than 4 + 4 per axis
// (+ 2 with postScriptNameID), the axes not inside the table, or an axis whose
// minimum > default or default > maximum. Instances are read as far as they
// lie whole inside the table, and no more than `most_instances`.
std::optional<Variations> ReadFvar(Bytes table, std::size_t most_instances);

}  // namespace fontengine::sfnt
