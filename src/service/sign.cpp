/*
 * Builds the text that a request's signature covers and checks the query's t, r and s against it.
 * CheckSign names the first step that fails, SignStatus turns that step into the client's error,
 * and sign joins the two for callers that need no step.
 */
#include "service/sign.h"

#include <charconv>
#include <string>

#include "base/limits.h"
#include "net/query.h"

namespace fontloop {
namespace {

// |a - b| without overflow for any two 64-bit values.
std::uint64_t Distance(std::int64_t a, std::int64_t b) {
  // Subtracting as unsigned stays defined where signed would overflow: for -1 and the largest
  // int64 it gives 2^63.
  return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
               : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

}  // namespace

std::string SignedMessage(std::string_view path, std::int64_t t, std::string_view r) {
  // The longest value, the smallest int64, takes 20 characters; to_chars adds no terminating zero.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, t).ptr;
  std::string message;
  message.reserve(path.size() + static_cast<std::size_t>(end - digits) + r.size());
  message += path;
  message.append(digits, end);
  message += r;
  return message;
}

SignStep CheckSign(const HmacSha256Key& key, std::int64_t now, std::string_view path, std::string_view raw_query) {
  const Query query(raw_query);
  const std::int64_t t = ParseInt64(query.Get("t")).value_or(0);
  // A missing or unparsable t has become 0 and fails here too. A distance equal to the window
  // still passes.
  if (t == 0 || Distance(now, t) > static_cast<std::uint64_t>(limits::kTimeWindowSeconds)) return SignStep::kTimeWrong;
  const std::string_view r = query.Get("r");
  if (r.empty()) return SignStep::kRandWrong;
  // A signature that could not be computed matches nothing.
  const auto expected = SignSha256(key, SignedMessage(path, t, r));
  if (!expected || !ConstantTimeEqual(query.Get("s"), *expected)) return SignStep::kSignWrong;
  return SignStep::kSigned;
}

Status SignStatus(SignStep step) {
  switch (step) {
    case SignStep::kSigned:
      return {};
    case SignStep::kTimeWrong:
      return Fail(ErrorKind::kRefused, "time wrong");
    case SignStep::kRandWrong:
      return Fail(ErrorKind::kRefused, "rand wrong");
    case SignStep::kSignWrong:
      break;
  }
  return Fail(ErrorKind::kRefused, "sign wrong");
}

Status sign(const HmacSha256Key& key, std::int64_t now, std::string_view path, std::string_view raw_query) {
  return SignStatus(CheckSign(key, now, path, raw_query));
}

}  // namespace fontloop
