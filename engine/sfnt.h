// A reader of the sfnt structures that describe a face: the collection
// header, a face's table directory, and the `name`, `OS/2` and `head` tables.
// It works on plain bytes and nothing else. Every offset and length is checked
// against the bytes it points into; whatever does not fit is "no such value"
// (an empty optional), never a read outside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace fontengine::sfnt {

using Bytes = std::span<const std::uint8_t>;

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

// One record of a table directory whose table lies inside the file.
struct TableRecord {
  std::uint32_t tag;
  std::uint32_t checksum;
  Bytes bytes;  // the table, inside the file
};

// One face's table directory inside the file's bytes.
class Face {
 public:
  // The directory at `offset`: a TrueType (0x00010000 or 'true') or
  // CFF-flavoured ('OTTO') version tag, and every table record inside
  // `file`. None otherwise.
  static std::optional<Face> At(Bytes file, std::size_t offset);

  // The table with `tag` (the first, should there be several), when it lies
  // inside the file.
  std::optional<Bytes> Table(std::uint32_t tag) const;

  // The number of records in the directory, and record `index` of them when
  // its table lies inside the file (none otherwise).
  std::uint16_t table_count() const { return tables_; }
  std::optional<TableRecord> Record(std::size_t index) const;
  // The tag of record `index`, 0 .. table_count()-1, whether or not its table
  // lies inside the file.
  std::uint32_t TagAt(std::size_t index) const;

  // The version tag the directory starts with.
  std::uint32_t version() const;
  // Where the directory starts in the file.
  std::size_t offset() const { return offset_; }

 private:
  Face(Bytes file, std::size_t offset, std::uint16_t tables) : file_(file), offset_(offset), tables_(tables) {}
  Bytes file_;
  std::size_t offset_;
  std::uint16_t tables_;
};

// The faces of a font file: a single font, or a collection ('ttcf').
class FontFile {
 public:
  // None unless the bytes are one font as Face::At takes it, or a collection
  // whose offset table lies inside the bytes and whose first face is such a
  // font behind the collection's header. The other faces of a collection are
  // read when asked for (FaceAt), so that one broken face costs only itself
  // and the faces after it. Costs constant time and no memory beyond the
  // object, whatever number of faces the header claims.
  static std::optional<FontFile> Open(Bytes bytes);

  std::uint32_t face_count() const { return count_; }
  bool is_collection() const { return collection_; }
  Bytes bytes() const { return bytes_; }

  // Face `index`, 0 .. face_count()-1; none outside that, and none when its
  // directory does not lie inside the bytes behind the collection's header.
  // Two faces whose directories start at the same offset are one face.
  std::optional<Face> FaceAt(std::uint32_t index) const;

 private:
  FontFile(Bytes bytes, std::uint32_t count, bool collection)
      : bytes_(bytes), count_(count), collection_(collection) {}
  std::optional<std::size_t> DirectoryOffset(std::uint32_t index) const;

  Bytes bytes_;
  std::uint32_t count_;
  bool collection_;
};

struct NameEntry {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::uint16_t language;
  std::uint16_t name_id;
  Bytes text;  // inside the table's string storage
};

// The records of a `name` table.
class NameTable {
 public:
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

// None when the table is too short to hold fsSelection.
std::optional<Os2> ReadOs2(Bytes table);

// head.macStyle; none when the table is too short to hold it.
std::optional<std::uint16_t> ReadMacStyle(Bytes head);

}  // namespace fontengine::sfnt
