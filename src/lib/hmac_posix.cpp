#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "lib/otherlib.h"

namespace fontloop {

std::array<std::uint8_t, 32> HmacSha256(std::span<const std::uint8_t> key, std::string_view data) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  // One-shot HMAC keeps no state between calls, so concurrent requests are safe.
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data(), &length);
  return digest;
}

}  // namespace fontloop
