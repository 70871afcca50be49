// The request signature check.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "base/hmac.h"

namespace fontloop {

// The signed message: the decoded path, t as a plain decimal number, and r.
std::string SignedMessage(std::string_view path, std::int64_t t, std::string_view r);

// Checks the t, r and s parameters of a request against the key and the
// current time (whole Unix seconds). Fails with "time wrong", "rand wrong"
// or "sign wrong": the first failing step decides.
Status sign(const HmacSha256Key& key, std::int64_t now, std::string_view path, std::string_view raw_query);

}  // namespace fontloop
