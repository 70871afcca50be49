// The engine's C entry points, the same on every platform. Which bytes make a
// set, how many faces it has, which are listed and what describes each are
// the shared rules' (sfnt.h, face_facts.h), read through a range reader from
// the caller's bytes or the caller's source: only the ranges that describe a
// face are read, never a whole file.
//
// A face handle holds the facts of one face and nothing more: a handle costs
// the same however many faces its file holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "byte_source.h"
#include "engine_limits.h"
#include "face_facts.h"
#include "fontengine.h"
#include "range_reader.h"
#include "sfnt.h"

namespace {

using fontengine::Failure;

static_assert(static_cast<std::int32_t>(Failure::kNotAFont) == FONTENGINE_NOT_A_FONT);
static_assert(static_cast<std::int32_t>(Failure::kNoMemory) == FONTENGINE_NO_MEMORY);
static_assert(static_cast<std::int32_t>(Failure::kReadFailed) == FONTENGINE_READ_FAILED);

// The caller's source, read through its function.
class CallerSource final : public fontengine::ByteSource {
 public:
  explicit CallerSource(const FontSource& source) : source_(source) {}
  std::uint64_t size() const override { return source_.size; }
  fontengine::Read<void> Fill(std::uint64_t offset, std::span<std::uint8_t> into) override {
    const std::int32_t got = source_.read(source_.context, offset, into.data(), into.size());
    if (got == FONTENGINE_OK) return {};
    return fontengine::Fails(got == FONTENGINE_NO_MEMORY ? Failure::kNoMemory : Failure::kReadFailed);
  }

 private:
  FontSource source_;
};

std::int32_t CodeOf(Failure f) { return static_cast<std::int32_t>(f); }

}  // namespace

struct FontSet {
  FontSet(std::unique_ptr<fontengine::ByteSource> s)
      : source(std::move(s)), reader(*source), names(static_cast<std::size_t>(source->size())) {}

  std::unique_ptr<fontengine::ByteSource> source;
  fontengine::RangeReader reader;
  std::optional<fontengine::sfnt::FontFile> file;
  fontengine::NameBudget names;
  std::int32_t status = FONTENGINE_OK;
};

struct Typeface {
  fontengine::FaceFacts facts;
};

namespace {

using fontengine::FaceStyle;

char* CopyName(const std::string& text) {
  char* name = static_cast<char*>(std::malloc(text.size() + 1));
  if (name == nullptr) return nullptr;
  std::memcpy(name, text.data(), text.size());
  name[text.size()] = '\0';
  return name;
}

// What a face that is not there reports: the normal style.
constexpr FaceStyle kNoFace;

// Opens the set over `source`; the code, and the set when it is FONTENGINE_OK.
std::int32_t Open(std::unique_ptr<fontengine::ByteSource> source, FontSetPtr* opened) {
  if (source->size() == 0 || source->size() > fontengine::limits::kMostSetBytes) return FONTENGINE_NOT_A_FONT;
  std::unique_ptr<FontSet> set(new (std::nothrow) FontSet(std::move(source)));
  if (!set) return FONTENGINE_NO_MEMORY;
  if (auto started = set->reader.Start(); !started) return CodeOf(started.error());
  auto file = fontengine::sfnt::FontFile::Open(set->reader);
  if (!file) return CodeOf(file.error());
  set->file = *file;
  *opened = set.release();
  return FONTENGINE_OK;
}

// Runs `step` for the set, keeping in its status what it gave.
template <class Step>
auto Answer(FontSetPtr set, Step step) -> decltype(step()) {
  try {
    auto got = step();
    set->status = got ? FONTENGINE_OK : CodeOf(got.error());
    return got;
  } catch (const std::bad_alloc&) {  // nothing may leave a C interface by exception
    set->status = FONTENGINE_NO_MEMORY;
  } catch (...) {
    set->status = FONTENGINE_NOT_A_FONT;
  }
  return fontengine::Fails(static_cast<Failure>(set->status));
}

}  // namespace

extern "C" {

FONTENGINE_API FontSetPtr openFontSet(const uint8_t* data, uint64_t length) {
  if (data == nullptr || length == 0 || length > fontengine::limits::kMostSetBytes) return nullptr;
  std::unique_ptr<fontengine::ByteSource> source(
      new (std::nothrow) fontengine::MemorySource({data, static_cast<std::size_t>(length)}));
  FontSetPtr set = nullptr;
  if (!source || Open(std::move(source), &set) != FONTENGINE_OK) return nullptr;
  return set;
}

FONTENGINE_API int32_t openFontSource(const FontSource* source, FontSetPtr* set) {
  if (set == nullptr) return FONTENGINE_NOT_A_FONT;
  *set = nullptr;
  if (source == nullptr || source->read == nullptr) return FONTENGINE_NOT_A_FONT;
  std::unique_ptr<fontengine::ByteSource> own(new (std::nothrow) CallerSource(*source));
  if (!own) return FONTENGINE_NO_MEMORY;
  try {
    return Open(std::move(own), set);
  } catch (const std::bad_alloc&) {
    return FONTENGINE_NO_MEMORY;
  }
}

FONTENGINE_API int32_t getTypefaceCount(FontSetPtr set) {
  if (set == nullptr) return 0;
  constexpr std::uint32_t kMost = 0x7FFFFFFF;
  return static_cast<std::int32_t>(set->file->face_count() > kMost ? kMost : set->file->face_count());
}

// Null when the face is outside the file, is past the file's budget of name
// bytes, is not one that is listed (DescribeFace), or cannot be read.
FONTENGINE_API TypefacePtr getTypeface(FontSetPtr set, uint64_t index) {
  if (set == nullptr) return nullptr;
  const auto facts = Answer(set, [&]() -> fontengine::Read<fontengine::FaceFacts> {
    if (index >= set->file->face_count()) return fontengine::Fails(Failure::kNotAFont);
    const auto face = set->file->FaceAt(set->reader, static_cast<std::uint32_t>(index));
    if (!face) return std::unexpected(face.error());
    if (!set->names.Spend(*face)) return fontengine::Fails(Failure::kNotAFont);
    return fontengine::DescribeFace(*face, set->reader);
  });
  if (!facts) return nullptr;
  auto* face = new (std::nothrow) Typeface{*facts};
  if (face == nullptr) set->status = FONTENGINE_NO_MEMORY;
  return face;
}

FONTENGINE_API int32_t getFontSetStatus(FontSetPtr set) { return set == nullptr ? FONTENGINE_NOT_A_FONT : set->status; }

// Where face `index`'s table directory lies, which is all a face is read from.
FONTENGINE_API uint64_t getTypefaceSource(FontSetPtr set, uint64_t index) {
  if (set == nullptr) return UINT64_MAX;
  const auto offset = Answer(set, [&]() -> fontengine::Read<std::uint64_t> {
    if (index >= set->file->face_count()) return fontengine::Fails(Failure::kNotAFont);
    const auto offset = set->file->DirectoryOffset(set->reader, static_cast<std::uint32_t>(index));
    if (!offset) return std::unexpected(offset.error());
    if (auto there = fontengine::sfnt::Face::Check(set->reader, *offset); !there) return std::unexpected(there.error());
    return *offset;
  });
  return offset ? *offset : UINT64_MAX;
}

FONTENGINE_API char* getFontPostscriptName(TypefacePtr face) {
  return face == nullptr ? nullptr : CopyName(face->facts.postscript);
}

FONTENGINE_API char* getFontFamilyName(TypefacePtr face) {
  return face == nullptr ? nullptr : CopyName(face->facts.family);
}

FONTENGINE_API int32_t getFontWeight(TypefacePtr face) { return (face == nullptr ? kNoFace : face->facts.style).weight(); }

FONTENGINE_API int32_t getFontWidth(TypefacePtr face) { return (face == nullptr ? kNoFace : face->facts.style).width(); }

FONTENGINE_API int32_t getFontItalic(TypefacePtr face) { return (face == nullptr ? kNoFace : face->facts.style).slant(); }

FONTENGINE_API void freeString(char* name) { std::free(name); }

FONTENGINE_API void freeTypeface(TypefacePtr face) { delete face; }

FONTENGINE_API void freeFontSet(FontSetPtr set) { delete set; }

}  // extern "C"
