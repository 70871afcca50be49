// The request signature check.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "base/hmac.h"

namespace fontloop {

// The signed message: the decoded path, t as a plain decimal number, and r.
std::string SignedMessage(std::string_view path, std::int64_t t, std::string_view r);

// The step of the check that a request fails first, or kSigned.
enum class SignStep { kSigned, kTimeWrong, kRandWrong, kSignWrong };

// Checks the t, r and s parameters of a request against the key and the
// current time (whole Unix seconds): the first failing step decides.
SignStep CheckSign(const HmacSha256Key& key, std::int64_t now, std::string_view path, std::string_view raw_query);

// The refusal of a step, as the client is told it: "time wrong", "rand
// wrong" or "sign wrong" (kRefused); kSigned passes.
Status SignStatus(SignStep step);

// CheckSign as a Status: SignStatus(CheckSign(...)).
Status sign(const HmacSha256Key& key, std::int64_t now, std::string_view path, std::string_view raw_query);

}  // namespace fontloop
