// The signing primitive: HMAC-SHA256 and the signatures made with it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/owned.h"

namespace fontloop {

// The 16-byte key shared with the web client.
using SignKey = std::array<std::uint8_t, 16>;

using Digest = std::array<std::uint8_t, 32>;

// A key made ready for HMAC-SHA256 once, at start-up (platform: hmac_posix.cpp /
// hmac_windows.cpp): looking up the algorithm and setting up the key cost
// several times the MAC of a short message, and every request needs one.
// Sign starts each MAC from a fresh copy of the keyed state, so calls share
// nothing that changes and may run at the same time. Holds the key; never
// prints it.
class HmacSha256Key {
 public:
  // Fails only when the platform's crypto fails.
  static Result<HmacSha256Key> New(std::span<const std::uint8_t> key);

  // HMAC-SHA256 of data. Fails only when the platform's crypto fails;
  // callers then refuse rather than compare against a digest never made.
  Result<Digest> Sign(std::string_view data) const;

 private:
  struct Keyed;  // the platform's keyed state
  struct KeyedTraits {
    using Handle = Keyed*;
    static constexpr Handle kNone = nullptr;
    static void Close(Handle keyed) noexcept;  // the platform's: it alone knows what Keyed holds
  };
  explicit HmacSha256Key(Keyed* keyed) : keyed_(keyed) {}
  Owned<KeyedTraits> keyed_;
};

// SHA-256 of data (platform: hmac_posix.cpp / hmac_windows.cpp).
Result<Digest> Sha256(std::string_view data);

// HMAC-SHA256 of data under key, keyed for this call alone.
Result<Digest> HmacSha256(std::span<const std::uint8_t> key, std::string_view data);

// Lower-case hexadecimal, two digits a byte, high nibble first.
std::string HexLower(std::span<const std::uint8_t> bytes);

// The signature of text: 64 lower-case hexadecimal digits.
Result<std::string> SignSha256(const HmacSha256Key& key, std::string_view text);
Result<std::string> SignSha256(const SignKey& key, std::string_view text);

// Compares in time that depends only on the length, not on where they differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace fontloop
