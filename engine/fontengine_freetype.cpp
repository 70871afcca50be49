// The font engine on FreeType. Each set owns a FreeType library object of its
// own, because FreeType's library object may not be used from two threads at
// once; calls on different sets therefore never share FreeType state.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "family_name.h"
#include "fontengine.h"

struct FontSet {
  FT_Library library;
  const FT_Byte* data;  // the caller's bytes, read in place and never copied
  FT_Long length;
  int32_t count;
};

struct Typeface {
  FT_Face face;
};

namespace {

constexpr int32_t kNormalWeight = 400;
constexpr int32_t kBoldWeight = 700;
constexpr int32_t kNormalWidth = 5;
constexpr FT_UShort kItalicBit = 1u << 0;
constexpr FT_UShort kObliqueBit = 1u << 9;
constexpr FT_UShort kMacBold = 1u << 0;
constexpr FT_UShort kMacItalic = 1u << 1;
// FreeType keeps named instances of variable fonts in the upper 16 bits of
// a face index; only plain face numbers are asked for here.
constexpr uint64_t kMaxFaceIndex = 0xFFFF;

const TT_OS2* Os2Of(FT_Face face) { return static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); }
const TT_Header* HeadOf(FT_Face face) { return static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD)); }

char* CopyName(const char* bytes, std::size_t length) {
  char* name = static_cast<char*>(std::malloc(length + 1));
  if (name == nullptr) return nullptr;
  std::memcpy(name, bytes, length);
  name[length] = '\0';
  return name;
}

void ReleaseSet(FontSet* set) {
  if (set->library != nullptr) FT_Done_FreeType(set->library);
  delete set;
}

}  // namespace

extern "C" {

FONTENGINE_API FontSetPtr openFontSet(const uint8_t* data, uint64_t length) {
  if (data == nullptr || length == 0 || length > static_cast<uint64_t>(std::numeric_limits<FT_Long>::max())) {
    return nullptr;
  }
  auto* set = new (std::nothrow) FontSet{nullptr, data, static_cast<FT_Long>(length), 0};
  if (set == nullptr) return nullptr;
  if (FT_Init_FreeType(&set->library) != 0) {
    set->library = nullptr;
    ReleaseSet(set);
    return nullptr;
  }
  // Index -1 only checks the format and counts the faces.
  FT_Face probe = nullptr;
  if (FT_New_Memory_Face(set->library, set->data, set->length, -1, &probe) != 0) {
    ReleaseSet(set);
    return nullptr;
  }
  set->count = static_cast<int32_t>(std::clamp<FT_Long>(probe->num_faces, 0, std::numeric_limits<int32_t>::max()));
  FT_Done_Face(probe);
  return set;
}

FONTENGINE_API int32_t getTypefaceCount(FontSetPtr set) { return set == nullptr ? 0 : set->count; }

FONTENGINE_API TypefacePtr getTypeface(FontSetPtr set, uint64_t index) {
  if (set == nullptr || index >= static_cast<uint64_t>(set->count) || index > kMaxFaceIndex) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(set->library, set->data, set->length, static_cast<FT_Long>(index), &face) != 0) {
    return nullptr;
  }
  auto* typeface = new (std::nothrow) Typeface{face};
  if (typeface == nullptr) FT_Done_Face(face);
  return typeface;
}

FONTENGINE_API char* getFontPostscriptName(TypefacePtr face) {
  if (face == nullptr) return nullptr;
  const char* name = FT_Get_Postscript_Name(face->face);
  return name == nullptr ? nullptr : CopyName(name, std::strlen(name));
}

FONTENGINE_API char* getFontFamilyName(TypefacePtr face) {
  if (face == nullptr) return nullptr;
  try {
    const std::string name = fontengine::FamilyNameOf(face->face);
    return CopyName(name.data(), name.size());
  } catch (...) {  // nothing may leave a C interface by exception
    return nullptr;
  }
}

FONTENGINE_API int32_t getFontWeight(TypefacePtr face) {
  if (face == nullptr) return kNormalWeight;
  if (const TT_OS2* os2 = Os2Of(face->face)) {
    int32_t weight = os2->usWeightClass;
    // Early fonts used 1..9 for the classes 100..900.
    if (weight >= 1 && weight <= 9) weight *= 100;
    return std::clamp(weight, 0, 1000);
  }
  if (const TT_Header* head = HeadOf(face->face)) return (head->Mac_Style & kMacBold) ? kBoldWeight : kNormalWeight;
  return (face->face->style_flags & FT_STYLE_FLAG_BOLD) ? kBoldWeight : kNormalWeight;
}

FONTENGINE_API int32_t getFontWidth(TypefacePtr face) {
  if (face == nullptr) return kNormalWidth;
  if (const TT_OS2* os2 = Os2Of(face->face)) return std::clamp<int32_t>(os2->usWidthClass, 1, 9);
  return kNormalWidth;
}

FONTENGINE_API int32_t getFontItalic(TypefacePtr face) {
  if (face == nullptr) return 0;
  if (const TT_OS2* os2 = Os2Of(face->face)) {
    if (os2->fsSelection & kObliqueBit) return 2;
    return (os2->fsSelection & kItalicBit) ? 1 : 0;
  }
  if (const TT_Header* head = HeadOf(face->face)) return (head->Mac_Style & kMacItalic) ? 1 : 0;
  return (face->face->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0;
}

FONTENGINE_API void freeString(char* name) { std::free(name); }

FONTENGINE_API void freeTypeface(TypefacePtr face) {
  if (face == nullptr) return;
  FT_Done_Face(face->face);
  delete face;
}

FONTENGINE_API void freeFontSet(FontSetPtr set) {
  if (set != nullptr) ReleaseSet(set);
}

}  // extern "C"
