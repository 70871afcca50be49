/*
 * Serves byte ranges of a source from memory where it can, so that many small reads cost few calls
 * to the source. Start fixes the size and loads the file's first block, and must run before the
 * rest. View lends bytes from that block, a recently used page block or one large buffer, while
 * Copy returns bytes the caller owns.
 */
#include "range_reader.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace fontengine {
namespace {

// Sizes `buffer` to `size` bytes; false when the memory cannot be had.
bool Resize(std::vector<std::uint8_t>& buffer, std::size_t size) {
  try {
    buffer.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

}  // namespace

Read<void> RangeReader::Start() {
  size_ = source_->size();
  if (!Resize(first_, static_cast<std::size_t>(std::min<std::uint64_t>(size_, kFirstBlock)))) {
    return Fails(Failure::kNoMemory);
  }
  if (first_.empty()) return {};
  return source_->Fill(0, first_);
}

Read<void> RangeReader::FillChecked(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (!Holds(offset, into.size())) return Fails(Failure::kNotAFont);
  if (into.empty()) return {};
  return source_->Fill(offset, into);
}

// The returned span points into the reader's own buffers, so a later View that refills the same
// buffer invalidates it; Copy's result outlasts such calls.
Read<Bytes> RangeReader::View(std::uint64_t offset, std::size_t length) {
  if (!Holds(offset, length)) return Fails(Failure::kNotAFont);
  if (offset + length <= first_.size()) return Bytes(first_).subspan(static_cast<std::size_t>(offset), length);
  Pages* oldest = &pages_[0];
  for (Pages& p : pages_) {
    if (offset >= p.at && offset + length <= p.at + p.bytes.size()) {
      p.used = ++clock_;
      return Bytes(p.bytes).subspan(static_cast<std::size_t>(offset - p.at), length);
    }
    // The block with the lowest clock value, the least recently used, is the one refilled on a
    // miss.
    if (p.used < oldest->used) oldest = &p;
  }
  if (length <= kPage) {
    // The whole pages around the range, so that the next small read nearby
    // (the next record, the next face's directory) costs nothing.
    Pages& p = *oldest;
    const std::uint64_t at = offset / kPage * kPage;
    // Were kPage 4096, offset 8000 and length 200 would load 4096 to 12288, two pages; the file's
    // size caps the end.
    const std::uint64_t end = std::min(size_, (offset + length + kPage - 1) / kPage * kPage);
    p.bytes.clear();
    if (!Resize(p.bytes, static_cast<std::size_t>(end - at))) return Fails(Failure::kNoMemory);
    p.at = at;
    p.used = ++clock_;
    if (auto filled = source_->Fill(at, p.bytes); !filled) {
      // Emptied so that a later View cannot take a failed read's bytes for the file's and asks the
      // source again.
      p.bytes.clear();
      return std::unexpected(filled.error());
    }
    return Bytes(p.bytes).subspan(static_cast<std::size_t>(offset - at), length);
  }
  if (!Resize(large_, length)) return Fails(Failure::kNoMemory);
  if (auto filled = source_->Fill(offset, large_); !filled) return std::unexpected(filled.error());
  return Bytes(large_);
}

Read<std::vector<std::uint8_t>> RangeReader::Copy(std::uint64_t offset, std::size_t length) {
  if (!Holds(offset, length)) return Fails(Failure::kNotAFont);
  std::vector<std::uint8_t> bytes;
  if (!Resize(bytes, length)) return Fails(Failure::kNoMemory);
  // What the blocks already hold is not read again.
  if (offset + length <= first_.size()) {
    std::copy_n(first_.begin() + static_cast<std::ptrdiff_t>(offset), length, bytes.begin());
    return bytes;
  }
  if (auto filled = FillChecked(offset, bytes); !filled) return std::unexpected(filled.error());
  return bytes;
}

}  // namespace fontengine
