/*
 * Decodes the key's hexadecimal text into bytes, refusing a wrong length before it looks at a
 * digit.
 */
#include "app/sign_key.h"

#include <cstring>
#include <string>

#include "base/hex.h"

namespace fontloop {

Result<SignKey> ParseSignKey(const char* value) {
  const std::string expected = std::string(kSignKeyVariable) +
                               " must hold the 16-byte signing key as 32 hexadecimal digits";
  if (value == nullptr) return Fail(ErrorKind::kNotFound, std::string(kSignKeyVariable) + " is not set; " + expected);
  SignKey key{};
  // The exact length keeps the loop's reads inside the string: the last pair is at 30 and 31.
  if (std::strlen(value) != key.size() * 2) return Fail(ErrorKind::kInvalid, expected);
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int hi = HexDigitValue(value[2 * i]);
    const int lo = HexDigitValue(value[2 * i + 1]);
    if (hi < 0 || lo < 0) return Fail(ErrorKind::kInvalid, expected);
    // The first digit is the high half: "0F" gives 0 * 16 + 15 = 15.
    key[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return key;
}

}  // namespace fontloop
