// One face of a font file shown as a font file of its own, for an engine that
// is to be asked only whether it opens the face, and must not be able to
// come to harm on what the shared rules already decided. The view is a new
// head (a table directory, and a `name` table) followed by the file's own
// bytes, unchanged and not copied:
//  - the directory lists the tables the shared reader sees (the first record
//    of each tag, when its table lies inside the file), sorted by tag, at
//    their places in the file's bytes behind the head;
//  - its version is 'OTTO' for a CFF-flavoured face, else TrueType's
//    0x00010000 (Apple's 'true' included);
//  - the face's own `name` table is replaced by one that gives a family,
//    style, full and PostScript name in Windows US English: the names come
//    from the shared reader, so the engine needs none, and an engine that
//    reads names (wine's DirectWrite dies on a face without a style name)
//    finds them all well-formed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sfnt.h"

namespace fontengine {

class StandaloneFace {
 public:
  // The view of `face`, a face of `file` (its bytes in memory); none when the view would not fit
  // the 32-bit offsets of a table directory.
  static std::optional<StandaloneFace> Of(const sfnt::Face& face, sfnt::Bytes file);

  // The view's length in bytes: the head, then the file.
  std::uint64_t size() const { return head_.size() + file_.size(); }

  // The `length` bytes at `offset` of the view, in place, when they lie
  // wholly inside the head or wholly inside the file; none otherwise.
  std::optional<sfnt::Bytes> InPlace(std::uint64_t offset, std::uint64_t length) const;

  // Copies the bytes at `offset` of the view into `out`; false, copying
  // nothing, when they do not lie inside the view.
  bool CopyTo(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  StandaloneFace(std::vector<std::uint8_t> head, sfnt::Bytes file) : head_(std::move(head)), file_(file) {}
  std::vector<std::uint8_t> head_;
  sfnt::Bytes file_;
};

}  // namespace fontengine
