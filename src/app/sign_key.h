// The shared signing key, a setting: FONTLOOP_SIGN_KEY holds 32 hexadecimal digits.
#pragma once

#include "base/error.h"
#include "base/hmac.h"

namespace fontloop {

inline constexpr const char* kSignKeyVariable = "FONTLOOP_SIGN_KEY";

// Parses the variable's value (null when unset). The error never holds the value.
Result<SignKey> ParseSignKey(const char* value);

}  // namespace fontloop
