// The platform's own engine (FreeType on Linux, DirectWrite on Windows),
// which the engine's entry points no longer ask: which faces are listed is
// the shared rules' (face_facts.h), decided from a few ranges of the file,
// where opening every face with the platform's engine cost more than all the
// rest of a list. The engine's tests hold the rules to it: every face the
// rules list, the platform's engine opens.
// Platform: fontengine_freetype.cpp / fontengine_directwrite.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace fontengine {

class PlatformEngine {
 public:
  virtual ~PlatformEngine() = default;
  // Whether the platform's engine opens face `index` of the file, whose
  // table directory lies at `directory`.
  virtual bool Opens(std::uint64_t directory, std::uint32_t index) = 0;
};

// The platform's engine over `file`, whose bytes outlive it; null when it
// cannot be had.
std::unique_ptr<PlatformEngine> NewPlatformEngine(std::span<const std::uint8_t> file) noexcept;

}  // namespace fontengine
