// The face handle that every engine hands out. It holds the facts of one face
// and nothing of the platform's engine, whose face is closed as soon as it has
// been opened: a handle costs the same however many faces its file holds.
// typeface.cpp answers the interface's questions about a face from it.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "face_facts.h"
#include "fontengine.h"
#include "sfnt.h"

struct Typeface {
  fontengine::FaceFacts facts;
};

namespace fontengine {

// Face `index` of `file`, described by the shared rules and then opened by the
// platform's engine through `opens(face)`, which says whether it could. Null
// when the face is outside the file, is past the file's `budget` of name
// bytes, is not one that is listed (DescribeFace), or does not open: the
// platform's engine is only ever asked about a face the shared rules
// describe.
template <class Opens>
TypefacePtr NewTypeface(const sfnt::FontFile& file, NameBudget& budget, std::uint64_t index, Opens&& opens) noexcept {
  if (index >= file.face_count()) return nullptr;
  const auto face = file.FaceAt(static_cast<std::uint32_t>(index));
  if (!face || !budget.Spend(*face)) return nullptr;
  try {
    auto facts = DescribeFace(*face);
    if (!facts || !std::forward<Opens>(opens)(*face)) return nullptr;
    return new Typeface{*std::move(facts)};
  } catch (...) {  // nothing may leave a C interface by exception
    return nullptr;
  }
}

// The face count that getTypefaceCount gives for a set's file.
inline std::int32_t CountOf(const sfnt::FontFile& file) {
  constexpr std::uint32_t kMax = 0x7FFFFFFF;
  return static_cast<std::int32_t>(file.face_count() > kMax ? kMax : file.face_count());
}

// What getTypefaceSource gives for face `index` of a set's file: where its
// table directory lies, which is all a face is read from.
inline std::uint64_t SourceOf(const sfnt::FontFile& file, std::uint64_t index) {
  if (index >= file.face_count()) return UINT64_MAX;
  const auto face = file.FaceAt(static_cast<std::uint32_t>(index));
  return face ? std::uint64_t{face->offset()} : UINT64_MAX;
}

}  // namespace fontengine
