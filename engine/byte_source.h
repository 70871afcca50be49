// Where the engine reads a font file from: a source of byte ranges. The
// engine asks only for the ranges that describe the faces it is asked about
// (a table directory, a `name` table, the start of `OS/2`), each inside the
// source's size, so a file is never read whole to be listed, and a file that
// changes while it is read costs its own read, never a read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>

namespace fontengine {

// Why a step gave nothing. The values are those of the C interface's codes
// (fontengine.h), which hands them on.
enum class Failure : std::int32_t {
  // The bytes are no font the rules take, or not a face that is listed.
  kNotAFont = 1,
  // Memory for what was read could not be had.
  kNoMemory = 2,
  // The source could not give a range it holds (its own error says why).
  kReadFailed = 3,
};

template <class T>
using Read = std::expected<T, Failure>;

inline std::unexpected<Failure> Fails(Failure f) { return std::unexpected(f); }

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The file's size in bytes.
  virtual std::uint64_t size() const = 0;
  // Fills `into` with the bytes at `offset`, all of them or a failure. The
  // caller keeps the range inside size().
  virtual Read<void> Fill(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

// The caller's bytes in memory, unchanged while the source is read.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Read<void> Fill(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (!into.empty()) std::memcpy(into.data(), bytes_.data() + offset, into.size());
    return {};
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace fontengine
