// What the platforms' engines do differently, behind the one set of entry
// points (fontengine.cpp): whether a face that the shared rules describe
// opens. Everything else a set answers (its faces, their names and classes)
// comes from the shared rules, the same on every platform.
// Platform: fontengine_freetype.cpp / fontengine_directwrite.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "sfnt.h"

namespace fontengine {

// The platform's engine for one set, made when the set opens and gone with
// it. Calls on different sets' engines may run at once; one set's come one
// after another.
class PlatformEngine {
 public:
  virtual ~PlatformEngine() = default;
  // Whether the platform's engine opens face `index` of the set's file,
  // which the shared rules read as `face` and describe.
  virtual bool Opens(const sfnt::Face& face, std::uint32_t index) = 0;
};

// The platform's engine for a set over `file`, whose bytes outlive it; null
// when it cannot be had.
std::unique_ptr<PlatformEngine> NewPlatformEngine(const sfnt::FontFile& file) noexcept;

}  // namespace fontengine
