// Random bytes from the system's generator, for secrets and nonces
// (platform: random_posix.cpp / random_windows.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "base/error.h"

namespace fontloop {

// Fills `bytes` (at most 256) from the system's cryptographic generator.
Status FillRandom(std::span<std::uint8_t> bytes);

}  // namespace fontloop
