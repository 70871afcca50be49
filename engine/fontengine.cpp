// The engine's C entry points, the same on every platform. Which bytes make a
// set, how many faces it has, which are listed and what describes each are
// the shared rules' (sfnt.h, face_facts.h); the platform's engine
// (platform_engine.h) is only asked whether it opens a face the rules
// describe.
//
// A face handle holds the facts of one face and nothing of the platform's
// engine, whose face is closed as soon as it has been opened: a handle costs
// the same however many faces its file holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "engine_limits.h"
#include "face_facts.h"
#include "fontengine.h"
#include "platform_engine.h"
#include "sfnt.h"

struct FontSet {
  explicit FontSet(fontengine::sfnt::FontFile f) : file(f), names(f.bytes().size()) {}

  fontengine::sfnt::FontFile file;  // over the caller's bytes, read in place
  fontengine::NameBudget names;
  std::unique_ptr<fontengine::PlatformEngine> platform;
};

struct Typeface {
  fontengine::FaceFacts facts;
};

namespace {

using fontengine::FaceStyle;
using fontengine::sfnt::FontFile;

char* CopyName(const std::string& text) {
  char* name = static_cast<char*>(std::malloc(text.size() + 1));
  if (name == nullptr) return nullptr;
  std::memcpy(name, text.data(), text.size());
  name[text.size()] = '\0';
  return name;
}

// What a face that is not there reports: the normal style.
constexpr FaceStyle kNoFace;

}  // namespace

extern "C" {

FONTENGINE_API FontSetPtr openFontSet(const uint8_t* data, uint64_t length) {
  if (data == nullptr || length == 0 || length > fontengine::limits::kMostSetBytes) return nullptr;
  // Whether the bytes make a set is the shared reader's to say; the
  // platform's engine is asked only about the faces it describes.
  const auto file = FontFile::Open({data, static_cast<std::size_t>(length)});
  if (!file) return nullptr;
  auto* set = new (std::nothrow) FontSet(*file);
  if (set == nullptr) return nullptr;
  set->platform = fontengine::NewPlatformEngine(set->file);
  if (!set->platform) {
    delete set;
    return nullptr;
  }
  return set;
}

FONTENGINE_API int32_t getTypefaceCount(FontSetPtr set) {
  if (set == nullptr) return 0;
  constexpr std::uint32_t kMost = 0x7FFFFFFF;
  return static_cast<std::int32_t>(set->file.face_count() > kMost ? kMost : set->file.face_count());
}

// Null when the face is outside the file, is past the file's budget of name
// bytes, is not one that is listed (DescribeFace), or does not open: the
// platform's engine is only ever asked about a face the shared rules
// describe.
FONTENGINE_API TypefacePtr getTypeface(FontSetPtr set, uint64_t index) {
  if (set == nullptr || index >= set->file.face_count()) return nullptr;
  const auto at = static_cast<std::uint32_t>(index);
  const auto face = set->file.FaceAt(at);
  if (!face || !set->names.Spend(*face)) return nullptr;
  try {
    auto facts = fontengine::DescribeFace(*face);
    if (!facts || !set->platform->Opens(*face, at)) return nullptr;
    return new Typeface{*std::move(facts)};
  } catch (...) {  // nothing may leave a C interface by exception
    return nullptr;
  }
}

// Where face `index`'s table directory lies, which is all a face is read from.
FONTENGINE_API uint64_t getTypefaceSource(FontSetPtr set, uint64_t index) {
  if (set == nullptr || index >= set->file.face_count()) return UINT64_MAX;
  const auto face = set->file.FaceAt(static_cast<std::uint32_t>(index));
  return face ? std::uint64_t{face->offset()} : UINT64_MAX;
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
