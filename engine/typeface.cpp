// The questions about one face, answered from its handle's facts: the same
// code behind both engines.
#include "typeface.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Allocated with malloc to match the free in freeString; the caller owns the copy, and null means
// the allocation failed.
char* CopyName(const std::string& text) {
  char* name = static_cast<char*>(std::malloc(text.size() + 1));
  if (name == nullptr) return nullptr;
  std::memcpy(name, text.data(), text.size());
  name[text.size()] = '\0';
  return name;
}

// What a face that is not there reports: the normal style.
constexpr fontengine::FaceStyle kNoFace;

}  // namespace

extern "C" {

FONTENGINE_API char* getFontPostscriptName(TypefacePtr face) {
  return face == nullptr ? nullptr : CopyName(face->facts.postscript);
}

FONTENGINE_API char* getFontFamilyName(TypefacePtr face) {
  return face == nullptr ? nullptr : CopyName(face->facts.family);
}

FONTENGINE_API int32_t getFontWeight(TypefacePtr face) { return (face == nullptr ? kNoFace : face->facts.style).weight(); }

FONTENGINE_API int32_t getFontWidth(TypefacePtr face) { return (face == nullptr ? kNoFace : face->facts.style).width(); }

FONTENGINE_API int32_t getFontItalic(TypefacePtr face) { return (face == nullptr ? kNoFace : face->facts.style).slant(); }

// Releases what the two name getters return; null is accepted.
FONTENGINE_API void freeString(char* name) { std::free(name); }

// Names already handed out are separate copies and stay valid after this; a null face is ignored.
FONTENGINE_API void freeTypeface(TypefacePtr face) { delete face; }

}  // extern "C"
