// FreeType's opinion of a face: whether FT_New_Memory_Face opens it. Each
// engine owns a FreeType library object of its own, because one may not be
// used from two threads at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform_engine.h"

namespace {

class FreeTypeEngine final : public fontengine::PlatformEngine {
 public:
  explicit FreeTypeEngine(std::span<const std::uint8_t> file) : file_(file) {}
  FreeTypeEngine(const FreeTypeEngine&) = delete;
  FreeTypeEngine& operator=(const FreeTypeEngine&) = delete;
  ~FreeTypeEngine() override {
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  bool Start() { return FT_Init_FreeType(&library_) == 0; }
  bool Opens(std::uint64_t, std::uint32_t index) override {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library_, file_.data(), static_cast<FT_Long>(file_.size()), static_cast<FT_Long>(index),
                           &face) != 0) {
      return false;
    }
    FT_Done_Face(face);
    return true;
  }

 private:
  FT_Library library_ = nullptr;
  std::span<const std::uint8_t> file_;
};

}  // namespace

namespace fontengine {

std::unique_ptr<PlatformEngine> NewPlatformEngine(std::span<const std::uint8_t> file) noexcept {
  std::unique_ptr<FreeTypeEngine> engine(new (std::nothrow) FreeTypeEngine(file));
  if (!engine || !engine->Start()) return nullptr;
  return engine;
}

}  // namespace fontengine
