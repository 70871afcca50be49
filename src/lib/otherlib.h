// The port probe and the signing primitive.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/error.h"

namespace fontloop {

// The 16-byte key shared with the web client.
using SignKey = std::array<std::uint8_t, 16>;

// Tells whether host:port can be listened on right now, and gives the
// address text to serve on ("127.0.0.1:31248"). Leaves nothing listening.
Result<std::string> CheckFreeIpPort(std::string_view host, int port);

using Digest = std::array<std::uint8_t, 32>;

// HMAC-SHA256 of data under key (platform: hmac_posix.cpp / hmac_windows.cpp).
// Fails only when the platform's crypto fails; callers then refuse rather
// than compare against a digest that was never made.
Result<Digest> HmacSha256(std::span<const std::uint8_t> key, std::string_view data);

// Lower-case hexadecimal, two digits a byte, high nibble first.
std::string HexLower(std::span<const std::uint8_t> bytes);

// The signature of text under key: 64 lower-case hexadecimal digits.
Result<std::string> SignSha256(const SignKey& key, std::string_view text);

}  // namespace fontloop
