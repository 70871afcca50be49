// The font engine on DirectWrite. The facts of a face come from the shared
// rules (face_facts.h); DirectWrite decides which faces open at all. Each set
// has an isolated factory of its own with its own in-memory loader
// registered, so calls on different sets share no DirectWrite state and a
// set's loader goes away with the set.
#include <windows.h>

#include <dwrite_3.h>

#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "fontengine.h"
#include "sfnt.h"
#include "typeface.h"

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

}  // namespace

struct FontSet {
  explicit FontSet(fontengine::sfnt::FontFile f) : sfnt_file(f) {}

  fontengine::sfnt::FontFile sfnt_file;  // over the caller's bytes
  Com<IDWriteFactory5> factory;
  Com<IDWriteInMemoryFontFileLoader> loader;  // registered with factory while set
  Com<IDWriteFontFile> file;
  DWRITE_FONT_FACE_TYPE face_type = DWRITE_FONT_FACE_TYPE_UNKNOWN;

  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;
  ~FontSet() {
    // The file goes first: it holds the loader's stream of the bytes.
    file.reset();
    if (loader) factory->UnregisterFontFileLoader(loader.get());
  }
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
  return SUCCEEDED(set.file->Analyze(&supported, &file_type, &set.face_type, &faces)) && supported;
}

// Whether DirectWrite opens face `index` of the set. The face is released at
// once: nothing of it is kept, so open faces never pile up in the factory.
bool Opens(const FontSet& set, UINT32 index) {
  IDWriteFontFile* files[] = {set.file.get()};
  Com<IDWriteFontFace> face;
  return SUCCEEDED(set.factory->CreateFontFace(set.face_type, 1, files, index, DWRITE_FONT_SIMULATIONS_NONE,
                                               face.put()));
}

}  // namespace

extern "C" {

FONTENGINE_API FontSetPtr openFontSet(const uint8_t* data, uint64_t length) {
  if (data == nullptr || length == 0 || length > std::numeric_limits<UINT32>::max()) return nullptr;
  const auto file = fontengine::sfnt::FontFile::Open({data, static_cast<std::size_t>(length)});
  if (!file) return nullptr;
  auto* set = new (std::nothrow) FontSet(*file);
  if (set == nullptr) return nullptr;
  if (!OpenInto(*set, data, static_cast<UINT32>(length))) {
    delete set;
    return nullptr;
  }
  return set;
}

FONTENGINE_API int32_t getTypefaceCount(FontSetPtr set) {
  return set == nullptr ? 0 : fontengine::CountOf(set->sfnt_file);
}

FONTENGINE_API TypefacePtr getTypeface(FontSetPtr set, uint64_t index) {
  if (set == nullptr) return nullptr;
  return fontengine::NewTypeface(set->sfnt_file, index, [set, index](const fontengine::sfnt::Face&) {
    return Opens(*set, static_cast<UINT32>(index));
  });
}

FONTENGINE_API void freeFontSet(FontSetPtr set) { delete set; }

}  // extern "C"
