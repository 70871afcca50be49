// The engine's C entry points, the same on every platform. Which bytes make a
// set, how many faces it has, which are listed and what describes each are
// the shared rules' (sfnt.h, face_facts.h), read through a range reader from
// the caller's bytes or the caller's source: only the ranges that describe a
// face are read, never a whole file.
//
// A face handle holds the facts of one face and nothing more: a handle costs
// the same however many faces its file holds.
#include <algorithm>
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
#include "variations.h"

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
      : source(std::move(s)),
        reader(*source),
        names(static_cast<std::size_t>(source->size())),
        details(static_cast<std::size_t>(source->size())) {}

  std::unique_ptr<fontengine::ByteSource> source;
  fontengine::RangeReader reader;
  std::optional<fontengine::sfnt::FontFile> file;
  fontengine::NameBudget names;
  // The details' own budget, so that reading them never changes which faces
  // getTypeface gives.
  fontengine::NameBudget details;
  std::int32_t status = FONTENGINE_OK;
};

struct Typeface {
  fontengine::FaceFacts facts;
};

struct FaceDetails {
  fontengine::FaceDetails details;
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

namespace {

bool Within(std::int32_t index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

std::int32_t CountOf(std::size_t count) { return static_cast<std::int32_t>(std::min<std::size_t>(count, 0x7FFFFFFF)); }

const fontengine::InstanceDetails* InstanceAt(FaceDetailsPtr d, std::int32_t index) {
  if (d == nullptr || !Within(index, d->details.instances.size())) return nullptr;
  return &d->details.instances[static_cast<std::size_t>(index)];
}

FaceStyle InstanceStyleAt(FaceDetailsPtr d, std::int32_t index) {
  const auto* instance = InstanceAt(d, index);
  return instance == nullptr ? kNoFace : instance->style;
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

FONTENGINE_API FaceDetailsPtr getFaceDetails(FontSetPtr set, uint64_t index) {
  if (set == nullptr) return nullptr;
  auto details = Answer(set, [&]() -> fontengine::Read<fontengine::FaceDetails> {
    if (index >= set->file->face_count()) return fontengine::Fails(Failure::kNotAFont);
    const auto face = set->file->FaceAt(set->reader, static_cast<std::uint32_t>(index));
    if (!face) return std::unexpected(face.error());
    if (!set->details.Spend(*face)) return fontengine::Fails(Failure::kNotAFont);
    const auto fvar = face->Table(fontengine::kFvarTag);
    if (fvar && !set->details.SpendBytes(fvar->length)) return fontengine::Fails(Failure::kNotAFont);
    return fontengine::DescribeDetails(*face, set->reader);
  });
  if (!details) return nullptr;
  auto* d = new (std::nothrow) FaceDetails{};
  if (d == nullptr) {
    set->status = FONTENGINE_NO_MEMORY;
    return nullptr;
  }
  d->details = *std::move(details);
  return d;
}


FONTENGINE_API char* getFaceSubfamilyName(FaceDetailsPtr d) {
  return d == nullptr ? nullptr : CopyName(d->details.subfamily);
}

FONTENGINE_API int32_t getFaceFamilyNameCount(FaceDetailsPtr d) {
  return d == nullptr ? 0 : CountOf(d->details.family_names.size());
}

FONTENGINE_API char* getFaceFamilyNameLanguage(FaceDetailsPtr d, int32_t index) {
  if (d == nullptr || !Within(index, d->details.family_names.size())) return nullptr;
  return CopyName(d->details.family_names[static_cast<std::size_t>(index)].first);
}

FONTENGINE_API char* getFaceFamilyNameText(FaceDetailsPtr d, int32_t index) {
  if (d == nullptr || !Within(index, d->details.family_names.size())) return nullptr;
  return CopyName(d->details.family_names[static_cast<std::size_t>(index)].second);
}

FONTENGINE_API int32_t getFaceAxisCount(FaceDetailsPtr d) { return d == nullptr ? 0 : CountOf(d->details.axes.size()); }

FONTENGINE_API int32_t getFaceAxis(FaceDetailsPtr d, int32_t index, FontAxis* axis) {
  if (d == nullptr || axis == nullptr || !Within(index, d->details.axes.size())) return FONTENGINE_NOT_A_FONT;
  const auto& a = d->details.axes[static_cast<std::size_t>(index)].axis;
  *axis = FontAxis{a.tag, a.minimum, a.default_value, a.maximum, a.hidden() ? 1 : 0};
  return FONTENGINE_OK;
}

FONTENGINE_API char* getFaceAxisName(FaceDetailsPtr d, int32_t index) {
  if (d == nullptr || !Within(index, d->details.axes.size())) return nullptr;
  return CopyName(d->details.axes[static_cast<std::size_t>(index)].name);
}

FONTENGINE_API int32_t getFaceInstanceCount(FaceDetailsPtr d) {
  return d == nullptr ? 0 : CountOf(d->details.instances.size());
}

FONTENGINE_API char* getFaceInstancePostscriptName(FaceDetailsPtr d, int32_t index) {
  const auto* instance = InstanceAt(d, index);
  return instance == nullptr ? nullptr : CopyName(instance->postscript);
}

FONTENGINE_API char* getFaceInstanceSubfamilyName(FaceDetailsPtr d, int32_t index) {
  const auto* instance = InstanceAt(d, index);
  return instance == nullptr ? nullptr : CopyName(instance->subfamily);
}

FONTENGINE_API int32_t getFaceInstanceWeight(FaceDetailsPtr d, int32_t index) { return InstanceStyleAt(d, index).weight(); }

FONTENGINE_API int32_t getFaceInstanceWidth(FaceDetailsPtr d, int32_t index) { return InstanceStyleAt(d, index).width(); }

FONTENGINE_API int32_t getFaceInstanceItalic(FaceDetailsPtr d, int32_t index) { return InstanceStyleAt(d, index).slant(); }

FONTENGINE_API int32_t getFaceInstanceCoordinate(FaceDetailsPtr d, int32_t index, int32_t axis) {
  const auto* instance = InstanceAt(d, index);
  if (instance == nullptr || !Within(axis, instance->coordinates.size())) return 0;
  return instance->coordinates[static_cast<std::size_t>(axis)];
}

FONTENGINE_API void freeFaceDetails(FaceDetailsPtr d) { delete d; }

}  // extern "C"
