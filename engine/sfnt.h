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
  // of at least one such font whose offset table and every table directory
  // lie inside the bytes, each directory behind the collection's header.
  // Costs time linear in the number of faces and no memory beyond the object.
  static std::optional<FontFile> Open(Bytes bytes);

  std::uint32_t face_count() const { return count_; }
  bool is_collection() const { return collection_; }
  Bytes bytes() const { return bytes_; }

  // Face `index`, 0 .. face_count()-1; none outside that.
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
