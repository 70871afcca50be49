#include <sys/random.h>

#include <cerrno>

#include "base/random.h"
#include "base/system_error.h"

namespace fontloop {

Status FillRandom(std::span<std::uint8_t> bytes) {
  // Up to 256 bytes come whole from one call once the pool is ready; it
  // waits for that at start-up only.
  for (;;) {
    const ssize_t n = ::getrandom(bytes.data(), bytes.size(), 0);
    if (n == static_cast<ssize_t>(bytes.size())) return {};
    if (n < 0 && errno == EINTR) continue;
    return std::unexpected(LastSystemError("getrandom", "the system's random generator"));
  }
}

}  // namespace fontloop
