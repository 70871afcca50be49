/*
 * Fills the span in one call; any status but 0 becomes a kIo error.
 */
#include <windows.h>
#include <bcrypt.h>

#include "base/random.h"

namespace fontloop {

Status FillRandom(std::span<std::uint8_t> bytes) {
  // The null algorithm handle needs this flag.
  if (BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    return Fail(ErrorKind::kIo, "BCryptGenRandom failed");
  return {};
}

}  // namespace fontloop
