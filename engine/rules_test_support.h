// The shared rules on bytes in memory, for tests: a file opened through a
// range reader over them, its faces and their facts, with "none" for any
// failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "byte_source.h"
#include "face_facts.h"
#include "range_reader.h"
#include "sfnt.h"

namespace fontengine {

class InMemory {
 public:
  explicit InMemory(std::span<const std::uint8_t> bytes) : source_(bytes), reader_(source_) {
    started_ = reader_.Start().has_value();
  }
  InMemory(const InMemory&) = delete;
  InMemory& operator=(const InMemory&) = delete;

  RangeReader& reader() { return reader_; }

  std::optional<sfnt::FontFile> Open() {
    if (!started_) return std::nullopt;
    auto file = sfnt::FontFile::Open(reader_);
    return file ? std::optional(*file) : std::nullopt;
  }
  std::optional<sfnt::Face> FaceAt(const sfnt::FontFile& file, std::uint32_t index) {
    auto face = file.FaceAt(reader_, index);
    return face ? std::optional(*std::move(face)) : std::nullopt;
  }
  std::optional<sfnt::Face> DirectoryAt(std::uint64_t offset) {
    if (!started_) return std::nullopt;
    auto face = sfnt::Face::At(reader_, offset);
    return face ? std::optional(*std::move(face)) : std::nullopt;
  }
  std::optional<FaceFacts> Describe(const sfnt::Face& face) {
    auto facts = DescribeFace(face, reader_);
    return facts ? std::optional(*std::move(facts)) : std::nullopt;
  }

 private:
  MemorySource source_;
  RangeReader reader_;
  bool started_ = false;
};

}  // namespace fontengine
