/*
 * Builds the one-call and hexadecimal forms on top of the platform's HmacSha256Key, handing its
 * errors up unchanged, and compares two strings without stopping at the first difference.
 */
#include "base/hmac.h"

namespace fontloop {

Result<Digest> HmacSha256(std::span<const std::uint8_t> key, std::string_view data) {
  const auto keyed = HmacSha256Key::New(key);
  if (!keyed) return std::unexpected(keyed.error());
  return keyed->Sign(data);
}

std::string HexLower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Full size from the start, so every digit is written by index: byte 0xAF at i = 1 puts 'a' at 2
  // and 'f' at 3.
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return out;
}

Result<std::string> SignSha256(const HmacSha256Key& key, std::string_view text) {
  const auto digest = key.Sign(text);
  if (!digest) return std::unexpected(digest.error());
  return HexLower(*digest);
}

Result<std::string> SignSha256(const SignKey& key, std::string_view text) {
  const auto keyed = HmacSha256Key::New(key);
  if (!keyed) return std::unexpected(keyed.error());
  return SignSha256(*keyed, text);
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Once a bit of diff is set, no later equal byte clears it.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace fontloop
