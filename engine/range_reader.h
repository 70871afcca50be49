// Reads the ranges of one font file that the rules ask for, each checked
// against the file's size first. The structures that describe faces are
// small and lie close together (a collection's offsets, the table
// directories, the first bytes of `OS/2` and `head`), so small reads are
// served from the file's first block, read once, or from the pages of the
// last few small reads: what a file costs is a few reads, not one a field.
// Whatever the rules read next (another table) is read the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "byte_source.h"

namespace fontengine {

using Bytes = std::span<const std::uint8_t>;

class RangeReader {
 public:
  // The first block read at start, which holds the header and directories
  // of nearly every font, and the pages a small read takes at once.
  static constexpr std::size_t kFirstBlock = 8 * 1024;
  static constexpr std::size_t kPage = 4 * 1024;

  explicit RangeReader(ByteSource& source) : source_(&source) {}
  RangeReader(const RangeReader&) = delete;
  RangeReader& operator=(const RangeReader&) = delete;

  // Reads the first block.
  Read<void> Start();

  std::uint64_t size() const { return size_; }

  // Whether `length` bytes from `offset` lie inside the file, without overflow.
  bool Holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  // The `length` bytes at `offset`, valid until the next call of View; none
  // (kNotAFont) when they do not lie inside the file.
  Read<Bytes> View(std::uint64_t offset, std::size_t length);

  // The `length` bytes at `offset` as bytes of the caller's own.
  Read<std::vector<std::uint8_t>> Copy(std::uint64_t offset, std::size_t length);

 private:
  Read<void> FillChecked(std::uint64_t offset, std::span<std::uint8_t> into);

  // The pages of one small read, and when it was last used.
  struct Pages {
    std::vector<std::uint8_t> bytes;
    std::uint64_t at = 0;
    std::uint64_t used = 0;
  };
  // As many as the places a walk over a collection's faces reads from at
  // once: its offsets, a face's directory, and the tables' first bytes.
  static constexpr std::size_t kPagesKept = 4;

  ByteSource* source_;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> first_;  // the file's first bytes
  Pages pages_[kPagesKept];
  std::uint64_t clock_ = 0;
  std::vector<std::uint8_t> large_;  // the last large view
};

}  // namespace fontengine
