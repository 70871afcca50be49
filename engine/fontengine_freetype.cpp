// The platform's engine on FreeType, which decides which faces open at all;
// the facts of a face come from the shared rules (face_facts.h). Each set's
// engine owns a FreeType library object of its own, because one may not be
// used from two threads at once; calls on different sets therefore share no
// FreeType state.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform_engine.h"
#include "sfnt.h"

namespace {

using fontengine::sfnt::Face;
using fontengine::sfnt::FontFile;

// FreeType reads every offset of a collection's header each time it opens one
// of its faces, so opening all n faces in turn would cost n^2. It is shown
// instead a collection of face i alone: the first 16 bytes are a header that
// names one face at face i's offset, and the rest are the file's own bytes
// where they lie, so face i opens at a cost that does not grow with n.
// FreeType copies what it reads through such a stream, where it reads a file
// in memory in place, so small collections open as they are (below).
class OneFaceView {
 public:
  static constexpr std::size_t kHeaderSize = 16;

  OneFaceView(const FontFile& file, const Face& face) : bytes_(file.bytes()) {
    const std::uint8_t header[kHeaderSize] = {
        't', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1,
        static_cast<std::uint8_t>(face.offset() >> 24), static_cast<std::uint8_t>(face.offset() >> 16),
        static_cast<std::uint8_t>(face.offset() >> 8), static_cast<std::uint8_t>(face.offset())};
    std::memcpy(header_, header, kHeaderSize);
    std::memset(&stream_, 0, sizeof stream_);
    stream_.size = static_cast<unsigned long>(bytes_.size());
    stream_.descriptor.pointer = this;
    stream_.read = &Read;
  }
  OneFaceView(const OneFaceView&) = delete;
  OneFaceView& operator=(const OneFaceView&) = delete;

  FT_Stream stream() { return &stream_; }

 private:
  // FreeType's read call; a count of 0 asks only whether `offset` can be
  // sought to, and then 0 means yes.
  static unsigned long Read(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    const auto& view = *static_cast<const OneFaceView*>(stream->descriptor.pointer);
    const std::size_t size = view.bytes_.size();
    if (count == 0) return offset <= size ? 0 : 1;
    if (offset >= size) return 0;
    const std::size_t length = std::min<std::size_t>(count, size - offset);
    std::memcpy(buffer, view.bytes_.data() + offset, length);
    if (offset < kHeaderSize) {
      std::memcpy(buffer, view.header_ + offset, std::min(length, kHeaderSize - offset));
    }
    return static_cast<unsigned long>(length);
  }

  fontengine::sfnt::Bytes bytes_;
  std::uint8_t header_[kHeaderSize];
  FT_StreamRec stream_;
};

// Collections of up to this many faces open in memory: reading their few
// offsets again for each face costs less than FreeType's copies through the
// view (measured on Noto CJK's collections of 5 and 10 faces: 1.5 ms against
// 1.7 ms a file).
constexpr std::uint32_t kFacesOpenedInMemory = 64;

// Whether FreeType opened the face; closes it when it did.
bool Close(FT_Error error, FT_Face face) {
  if (error != 0) return false;
  FT_Done_Face(face);
  return true;
}

// Whether FreeType opens face `index` of `file`, which is `face`.
bool OpensFace(FT_Library library, const FontFile& file, const Face& face, std::uint32_t index) {
  FT_Face opened = nullptr;
  if (file.is_collection() && file.face_count() > kFacesOpenedInMemory) {
    OneFaceView view(file, face);
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = view.stream();
    const FT_Error error = FT_Open_Face(library, &args, 0, &opened);
    // The face reads through the view, so it is closed before the view goes.
    return Close(error, opened);
  }
  const auto bytes = file.bytes();
  const FT_Error error =
      FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(index), &opened);
  return Close(error, opened);
}

class FreeTypeEngine final : public fontengine::PlatformEngine {
 public:
  explicit FreeTypeEngine(const FontFile& file) : file_(file) {}
  FreeTypeEngine(const FreeTypeEngine&) = delete;
  FreeTypeEngine& operator=(const FreeTypeEngine&) = delete;
  ~FreeTypeEngine() override {
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  bool Start() { return FT_Init_FreeType(&library_) == 0; }
  bool Opens(const Face& face, std::uint32_t index) override { return OpensFace(library_, file_, face, index); }

 private:
  FT_Library library_ = nullptr;
  FontFile file_;  // over the caller's bytes, read in place
};

}  // namespace

namespace fontengine {

std::unique_ptr<PlatformEngine> NewPlatformEngine(const sfnt::FontFile& file) noexcept {
  std::unique_ptr<FreeTypeEngine> engine(new (std::nothrow) FreeTypeEngine(file));
  if (!engine || !engine->Start()) return nullptr;
  return engine;
}

}  // namespace fontengine
