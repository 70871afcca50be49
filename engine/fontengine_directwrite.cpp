// The font engine on DirectWrite. Each set has an isolated factory of its
// own with its own in-memory loader registered, so calls on different sets
// share no DirectWrite state and a set's loader goes away with the set.
#include <windows.h>

#include <dwrite_3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "fontengine.h"

namespace {

// Owns one COM reference.
template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For functions that hand out a new reference.
  T** put() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }

  template <class U>
  HRESULT As(Com<U>& other) const {
    return p_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(other.put()));
  }

 private:
  T* p_ = nullptr;
};

// The owner handed to the in-memory loader. The caller keeps the bytes
// unchanged until the set is freed, so DirectWrite may read them in place
// instead of copying them; this owner holds nothing and counts nothing.
class BorrowedBytes final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == __uuidof(IUnknown)) {
      *object = static_cast<IUnknown*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

constexpr int32_t kNormalWeight = 400;
constexpr int32_t kNormalWidth = 5;

char* CopyName(const std::string& text) {
  char* name = static_cast<char*>(std::malloc(text.size() + 1));
  if (name == nullptr) return nullptr;
  std::memcpy(name, text.data(), text.size());
  name[text.size()] = '\0';
  return name;
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD, and U+0000 is
// dropped since names are handed out NUL-terminated.
std::string ToUtf8(std::wstring text) {
  std::erase(text, L'\0');
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

// The US-English entry, else the first; none when there is no entry.
bool PickName(IDWriteLocalizedStrings* strings, std::string& out) {
  if (strings == nullptr || strings->GetCount() == 0) return false;
  UINT32 index = 0;
  BOOL found = FALSE;
  if (FAILED(strings->FindLocaleName(L"en-us", &index, &found)) || !found) index = 0;
  UINT32 length = 0;
  if (FAILED(strings->GetStringLength(index, &length))) return false;
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  if (FAILED(strings->GetString(index, text.data(), length + 1))) return false;
  text.resize(length);
  out = ToUtf8(std::move(text));
  return true;
}

}  // namespace

struct FontSet {
  Com<IDWriteFactory5> factory;
  Com<IDWriteInMemoryFontFileLoader> loader;  // registered with factory while set
  Com<IDWriteFontFile> file;
  DWRITE_FONT_FACE_TYPE face_type = DWRITE_FONT_FACE_TYPE_UNKNOWN;
  int32_t count = 0;

  FontSet() = default;
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;
  ~FontSet() {
    // The file goes first: it holds the loader's stream of the bytes.
    file.reset();
    if (loader) factory->UnregisterFontFileLoader(loader.get());
  }
};

struct Typeface {
  Com<IDWriteFontFace3> face;
};

namespace {

BorrowedBytes borrowed_bytes;  // stateless: no count, no data

bool OpenInto(FontSet& set, const uint8_t* data, UINT32 length) {
  if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_ISOLATED, __uuidof(IDWriteFactory5),
                                 reinterpret_cast<IUnknown**>(set.factory.put())))) {
    return false;
  }
  if (FAILED(set.factory->CreateInMemoryFontFileLoader(set.loader.put()))) return false;
  if (FAILED(set.factory->RegisterFontFileLoader(set.loader.get()))) {
    set.loader.reset();  // only a registered loader is unregistered
    return false;
  }
  if (FAILED(set.loader->CreateInMemoryFontFileReference(set.factory.get(), data, length, &borrowed_bytes,
                                                         set.file.put()))) {
    return false;
  }
  BOOL supported = FALSE;
  DWRITE_FONT_FILE_TYPE file_type = DWRITE_FONT_FILE_TYPE_UNKNOWN;
  UINT32 faces = 0;
  if (FAILED(set.file->Analyze(&supported, &file_type, &set.face_type, &faces)) || !supported) return false;
  set.count = static_cast<int32_t>(std::min<UINT32>(faces, std::numeric_limits<int32_t>::max()));
  return true;
}

}  // namespace

extern "C" {

FONTENGINE_API FontSetPtr openFontSet(const uint8_t* data, uint64_t length) {
  if (data == nullptr || length == 0 || length > std::numeric_limits<UINT32>::max()) return nullptr;
  auto* set = new (std::nothrow) FontSet;
  if (set == nullptr) return nullptr;
  if (!OpenInto(*set, data, static_cast<UINT32>(length))) {
    delete set;
    return nullptr;
  }
  return set;
}

FONTENGINE_API int32_t getTypefaceCount(FontSetPtr set) { return set == nullptr ? 0 : set->count; }

FONTENGINE_API TypefacePtr getTypeface(FontSetPtr set, uint64_t index) {
  if (set == nullptr || index >= static_cast<uint64_t>(set->count)) return nullptr;
  IDWriteFontFile* files[] = {set->file.get()};
  Com<IDWriteFontFace> face;
  if (FAILED(set->factory->CreateFontFace(set->face_type, 1, files, static_cast<UINT32>(index),
                                          DWRITE_FONT_SIMULATIONS_NONE, face.put()))) {
    return nullptr;
  }
  auto* typeface = new (std::nothrow) Typeface;
  if (typeface == nullptr) return nullptr;
  if (FAILED(face.As(typeface->face))) {
    delete typeface;
    return nullptr;
  }
  return typeface;
}

FONTENGINE_API char* getFontPostscriptName(TypefacePtr face) {
  if (face == nullptr) return nullptr;
  try {
    Com<IDWriteLocalizedStrings> strings;
    BOOL exists = FALSE;
    if (FAILED(face->face->GetInformationalStrings(DWRITE_INFORMATIONAL_STRING_POSTSCRIPT_NAME, strings.put(),
                                                   &exists)) ||
        !exists) {
      return nullptr;
    }
    std::string name;
    return PickName(strings.get(), name) ? CopyName(name) : nullptr;
  } catch (...) {  // nothing may leave a C interface by exception
    return nullptr;
  }
}

FONTENGINE_API char* getFontFamilyName(TypefacePtr face) {
  if (face == nullptr) return nullptr;
  try {
    Com<IDWriteLocalizedStrings> strings;
    if (FAILED(face->face->GetFamilyNames(strings.put()))) return nullptr;
    // A face without any family entry is still listed, under the empty name.
    std::string name;
    PickName(strings.get(), name);
    return CopyName(name);
  } catch (...) {
    return nullptr;
  }
}

FONTENGINE_API int32_t getFontWeight(TypefacePtr face) {
  if (face == nullptr) return kNormalWeight;
  return std::clamp<int32_t>(static_cast<int32_t>(face->face->GetWeight()), 0, 1000);
}

FONTENGINE_API int32_t getFontWidth(TypefacePtr face) {
  if (face == nullptr) return kNormalWidth;
  const DWRITE_FONT_STRETCH stretch = face->face->GetStretch();
  // Undefined means the font says nothing about its width: normal.
  if (stretch == DWRITE_FONT_STRETCH_UNDEFINED) return kNormalWidth;
  return std::clamp<int32_t>(static_cast<int32_t>(stretch), 1, 9);
}

FONTENGINE_API int32_t getFontItalic(TypefacePtr face) {
  if (face == nullptr) return 0;
  switch (face->face->GetStyle()) {
    case DWRITE_FONT_STYLE_OBLIQUE:
      return 2;
    case DWRITE_FONT_STYLE_ITALIC:
      return 1;
    default:
      return 0;
  }
}

FONTENGINE_API void freeString(char* name) { std::free(name); }

FONTENGINE_API void freeTypeface(TypefacePtr face) { delete face; }

FONTENGINE_API void freeFontSet(FontSetPtr set) { delete set; }

}  // extern "C"
