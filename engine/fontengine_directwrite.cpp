// DirectWrite's opinion of a face: whether it opens the face shown alone, as
// a font file of its own with a table directory and names made here
// (standalone_face.h), so that it never reads a collection's header, a
// face's own table directory or its names (wine's DirectWrite dies on a face
// without a style name).
//
// Each engine has an isolated factory of its own with its own loader
// registered, so calls on different engines share no DirectWrite state and
// the loader goes away with the engine.
#include <windows.h>

#include <dwrite.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "byte_source.h"
#include "platform_engine.h"
#include "range_reader.h"
#include "sfnt.h"
#include "standalone_face.h"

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

// The reference count and IUnknown of the objects handed to DirectWrite,
// which may keep them as long as it likes; each is deleted with its last
// reference.
template <class Interface>
class Counted : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(Interface)) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Counted() = default;

 private:
  std::atomic<ULONG> references_ = 1;
};

// The bytes of one face's view, read in place where they lie in one piece.
class FaceStream final : public Counted<IDWriteFontFileStream> {
 public:
  explicit FaceStream(fontengine::StandaloneFace face) : face_(std::move(face)) {}

  HRESULT STDMETHODCALLTYPE ReadFileFragment(void const** start, UINT64 offset, UINT64 size,
                                             void** context) override {
    *start = nullptr;
    *context = nullptr;
    if (const auto bytes = face_.InPlace(offset, size)) {
      *start = bytes->data();
      return S_OK;
    }
    // A piece across the made head and the file's bytes is copied.
    if (offset > face_.size() || size > face_.size() - offset) return E_FAIL;
    auto* copy = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)];
    if (copy == nullptr) return E_OUTOFMEMORY;
    face_.CopyTo(offset, {copy, static_cast<std::size_t>(size)});
    *start = copy;
    *context = copy;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseFileFragment(void* context) override { delete[] static_cast<std::uint8_t*>(context); }
  HRESULT STDMETHODCALLTYPE GetFileSize(UINT64* size) override {
    *size = face_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLastWriteTime(UINT64* time) override {
    *time = 0;  // bytes in memory, never written
    return S_OK;
  }

 private:
  fontengine::StandaloneFace face_;
};

// Makes the stream of a face of the file; the key is the offset of the
// face's table directory. The caller keeps the file's bytes unchanged while
// the engine lives, and the factory that holds this loader and its streams
// goes with the engine.
class FaceLoader final : public Counted<IDWriteFontFileLoader> {
 public:
  explicit FaceLoader(std::span<const std::uint8_t> file) : file_(file) {}

  HRESULT STDMETHODCALLTYPE CreateStreamFromKey(void const* key, UINT32 key_size,
                                                IDWriteFontFileStream** stream) override {
    *stream = nullptr;
    std::uint64_t directory = 0;
    if (key == nullptr || key_size != sizeof directory) return E_INVALIDARG;
    std::memcpy(&directory, key, sizeof directory);
    fontengine::MemorySource source(file_);
    fontengine::RangeReader reader(source);
    if (!reader.Start()) return E_FAIL;
    const auto face = fontengine::sfnt::Face::At(reader, directory);
    const auto view = face ? fontengine::StandaloneFace::Of(*face, file_) : std::nullopt;
    if (!view) return E_FAIL;
    *stream = new (std::nothrow) FaceStream(*view);
    return *stream == nullptr ? E_OUTOFMEMORY : S_OK;
  }

 private:
  std::span<const std::uint8_t> file_;
};

class DirectWriteEngine final : public fontengine::PlatformEngine {
 public:
  explicit DirectWriteEngine(std::span<const std::uint8_t> file) : file_(file) {}
  DirectWriteEngine(const DirectWriteEngine&) = delete;
  DirectWriteEngine& operator=(const DirectWriteEngine&) = delete;
  ~DirectWriteEngine() override {
    if (registered_) factory_->UnregisterFontFileLoader(loader_.get());
  }

  bool Start() {
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_ISOLATED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(factory_.put())))) {
      return false;
    }
    *loader_.put() = new (std::nothrow) FaceLoader(file_);
    if (!loader_) return false;
    registered_ = SUCCEEDED(factory_->RegisterFontFileLoader(loader_.get()));
    return registered_;
  }

  // Whether DirectWrite opens the face, shown alone. The face is released at
  // once: nothing of it is kept, so open faces never pile up in the factory.
  bool Opens(std::uint64_t directory, std::uint32_t) override {
    Com<IDWriteFontFile> file;
    if (FAILED(factory_->CreateCustomFontFileReference(&directory, sizeof directory, loader_.get(), file.put()))) {
      return false;
    }
    BOOL supported = FALSE;
    DWRITE_FONT_FILE_TYPE file_type = DWRITE_FONT_FILE_TYPE_UNKNOWN;
    DWRITE_FONT_FACE_TYPE face_type = DWRITE_FONT_FACE_TYPE_UNKNOWN;
    UINT32 faces = 0;
    if (FAILED(file->Analyze(&supported, &file_type, &face_type, &faces)) || !supported || faces != 1) return false;
    IDWriteFontFile* files[] = {file.get()};
    Com<IDWriteFontFace> face;
    return SUCCEEDED(factory_->CreateFontFace(face_type, 1, files, 0, DWRITE_FONT_SIMULATIONS_NONE, face.put()));
  }

 private:
  std::span<const std::uint8_t> file_;  // the caller's bytes
  Com<IDWriteFactory> factory_;
  Com<IDWriteFontFileLoader> loader_;
  bool registered_ = false;  // the loader, with the factory
};

}  // namespace

namespace fontengine {

std::unique_ptr<PlatformEngine> NewPlatformEngine(std::span<const std::uint8_t> file) noexcept {
  std::unique_ptr<DirectWriteEngine> engine(new (std::nothrow) DirectWriteEngine(file));
  if (!engine || !engine->Start()) return nullptr;
  return engine;
}

}  // namespace fontengine
