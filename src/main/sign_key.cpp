/*
 * Turns the text of the signing key into its bytes, two hex digits of either case per byte. The
 * error texts name the variable but do not repeat the value given.
 */
#include "main/sign_key.h"

#include <cstring>
#include <string>

namespace fontloop {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result<SignKey> ParseSignKey(const char* value) {
  const std::string expected = std::string(kSignKeyVariable) +
                               " must hold the 16-byte signing key as 32 hexadecimal digits";
  if (value == nullptr) return Fail(std::string(kSignKeyVariable) + " is not set; " + expected);
  SignKey key{};
  // The exact length keeps both indexes below inside the string.
  if (std::strlen(value) != key.size() * 2) return Fail(expected);
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int hi = HexValue(value[2 * i]);
    const int lo = HexValue(value[2 * i + 1]);
    if (hi < 0 || lo < 0) return Fail(expected);
    // High digit first: "a3" gives 10 * 16 + 3 = 163.
    key[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return key;
}

}  // namespace fontloop
