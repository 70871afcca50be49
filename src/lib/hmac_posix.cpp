#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "lib/otherlib.h"

namespace fontloop {

Result<Digest> HmacSha256(std::span<const std::uint8_t> key, std::string_view data) {
  Digest digest{};
  unsigned int length = 0;
  // One-shot HMAC keeps no state between calls, so concurrent requests are safe.
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data(), &length) == nullptr ||
      length != digest.size())
    return Fail("HMAC-SHA256 failed");
  return digest;
}

}  // namespace fontloop
