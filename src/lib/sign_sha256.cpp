/*
 * Signs a text with HMAC-SHA256 and returns the digest as lowercase hex, high digit first (0x0A
 * becomes "0a"); a failed digest hands its error on instead.
 */
#include "lib/otherlib.h"

namespace fontloop {

std::string HexLower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

Result<std::string> SignSha256(const SignKey& key, std::string_view text) {
  const auto digest = HmacSha256(key, text);
  if (!digest) return std::unexpected(digest.error());
  return HexLower(*digest);
}

}  // namespace fontloop
