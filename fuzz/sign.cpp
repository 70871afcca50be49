// The signature check, with the clock as a parameter. A query signed with
// the key passes in every encoding the query rules allow: any byte
// percent-encoded in either case, "+" for a space, ";" or "&" between pairs,
// empty and foreign pairs, pairs dropped for a bad escape, duplicates after
// the first, t with leading zeros or an encoded "+". The same query with one
// digit of s changed, or s in upper case, fails with "sign wrong"; a correct
// signature over a t just outside the window fails with "time wrong". Any
// bytes at all as a query end in one of the check's outcomes, and t's number
// rule agrees with a plain reading of the digits.
//
// The first input byte chooses between those two halves.
#include <openssl/evp.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/limits.h"
#include "check.h"
#include "base/hex.h"
#include "net/query.h"
#include "service/sign.h"

namespace {

using fontloop::SignKey;
using fontloop::fuzz::Check;

// HMAC-SHA256 in lower-case hex, through OpenSSL's generic MAC interface
// rather than the service's own binding.
std::string ExpectedSignature(const SignKey& key, std::string_view path, std::int64_t t, std::string_view r) {
  const std::string message = std::string(path) + std::to_string(t) + std::string(r);
  std::array<unsigned char, 32> mac{};
  std::size_t length = 0;
  const bool ok = EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(),
                            mac.size(), &length) != nullptr;
  Check(ok && length == mac.size(), "OpenSSL HMAC failed");
  std::string hex;
  for (const unsigned char b : mac) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", b);
    hex += digits;
  }
  return hex;
}

std::string Outcome(const fontloop::Status& status) { return status ? "ok" : status.error().message; }

// The number rule of t read plainly: an optional sign, decimal digits, and a
// value that fits in 64 bits. Gives the canonical decimal text.
std::optional<std::string> PlainInt64(std::string_view s) {
  bool negative = false;
  if (s.starts_with('+') || s.starts_with('-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
  const std::string_view limit = negative ? "9223372036854775808" : "9223372036854775807";
  if (s.size() > limit.size() || (s.size() == limit.size() && s > limit)) return std::nullopt;
  return (negative && s != "0" ? "-" : "") + std::string(s);
}

void CheckInt64Rule(std::string_view text) {
  const auto parsed = fontloop::ParseInt64(text);
  const auto plain = PlainInt64(text);
  Check(parsed.has_value() == plain.has_value(), "ParseInt64 accepts what the rule refuses, or the other way",
        {text});
  if (parsed) Check(std::to_string(*parsed) == *plain, "ParseInt64 read another value", {text, *plain});
}

SignKey ConsumeKey(FuzzedDataProvider& input) {
  SignKey key{};
  for (std::uint8_t& b : key) b = input.ConsumeIntegral<std::uint8_t>();
  return key;
}

// Any bytes as a query, under any key and clock.
void CheckAnyQuery(FuzzedDataProvider& input) {
  const auto signer = fontloop::HmacSha256Key::New(ConsumeKey(input)).value();
  const auto now = input.ConsumeIntegral<std::int64_t>();
  const std::string raw = input.ConsumeRemainingBytesAsString();
  const std::string outcome = Outcome(fontloop::sign(signer, now, "/font/list", raw));
  Check(outcome == "ok" || outcome == "time wrong" || outcome == "rand wrong" || outcome == "sign wrong",
        "unknown outcome", {raw, outcome});
  CheckInt64Rule(raw);
  CheckInt64Rule(fontloop::Query(raw).Get("t"));
}

// The encoding choices, read from the input as the query is written. The
// same choices write the same query shape again for a changed value.
class Choices {
 public:
  explicit Choices(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  unsigned Take(unsigned count) { return next_ < bytes_.size() ? bytes_[next_++] % count : 0; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

// Pairs that change nothing wherever they stand: empty, foreign keys (keys
// are case-sensitive), and pairs of t, r or s dropped for a bad escape.
constexpr std::array<std::string_view, 12> kNoise = {
    "", "x=1", "T=1", "S=00", "tt=1", "=v", "x", "fn=a.ttf", "t=%zz", "r=%4", "s%=1", "t=%",
};
// Pairs that count only when they come first: after the real ones, they are
// ignored duplicates.
constexpr std::array<std::string_view, 8> kLateDuplicates = {"t=0", "t=", "t", "r=", "r", "s=", "s=00", "t=%2B1"};

void AppendEncoded(std::string& out, std::string_view text, bool is_key, Choices& choices) {
  constexpr char kUpper[] = "0123456789ABCDEF";
  constexpr char kLower[] = "0123456789abcdef";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // These would split, end or change the text if written as they are.
    const bool reserved = c == '&' || c == ';' || c == '%' || c == '+' || (is_key && c == '=');
    switch (choices.Take(4)) {
      case 1: out += {'%', kUpper[b >> 4], kUpper[b & 0xF]}; continue;
      case 2: out += {'%', kLower[b >> 4], kLower[b & 0xF]}; continue;
      case 3:
        if (c == ' ' && !is_key) {
          out += '+';
          continue;
        }
        break;
      default: break;
    }
    if (reserved) {
      out += {'%', kUpper[b >> 4], kUpper[b & 0xF]};
    } else {
      out += c;
    }
  }
}

struct Signed {
  std::int64_t t;
  std::string r;
  std::string s;
};

std::string WriteQuery(const Signed& q, Choices choices) {
  // t as written: an optional encoded "+" and leading zeros before the digits.
  std::string t = std::to_string(q.t);
  std::string sign;
  if (t[0] == '-') {
    sign = "-";
    t.erase(0, 1);
  } else if (choices.Take(2) == 1) {
    sign = "+";
  }
  t = sign + std::string(choices.Take(4), '0') + t;

  const std::array<std::pair<std::string_view, std::string_view>, 3> real = {{{"t", t}, {"r", q.r}, {"s", q.s}}};
  std::array<std::size_t, 3> order = {0, 1, 2};
  for (std::size_t i = choices.Take(6); i > 0; --i) std::next_permutation(order.begin(), order.end());

  std::vector<std::string> pairs;
  for (unsigned n = choices.Take(4); n > 0; --n) pairs.emplace_back(kNoise[choices.Take(kNoise.size())]);
  for (const std::size_t i : order) {
    std::string pair;
    AppendEncoded(pair, real[i].first, true, choices);
    pair += '=';
    AppendEncoded(pair, real[i].second, false, choices);
    pairs.push_back(std::move(pair));
    if (choices.Take(2) == 1) pairs.emplace_back(kNoise[choices.Take(kNoise.size())]);
  }
  for (unsigned n = choices.Take(4); n > 0; --n) pairs.emplace_back(kLateDuplicates[choices.Take(kLateDuplicates.size())]);

  std::string query;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) query += choices.Take(2) == 1 ? ';' : '&';
    query += pairs[i];
  }
  return query;
}

// t, as near to now as the window allows, never 0 and never past the 64-bit range.
std::int64_t TimeNear(std::int64_t now, std::int64_t offset) {
  std::int64_t t = 0;
  if (__builtin_add_overflow(now, offset, &t)) t = now - offset;
  return t;
}

void CheckSignedQuery(FuzzedDataProvider& input) {
  const SignKey key = ConsumeKey(input);
  const auto signer = fontloop::HmacSha256Key::New(key).value();
  const auto now = input.ConsumeIntegral<std::int64_t>();
  const auto offset = input.ConsumeIntegralInRange<std::int64_t>(-fontloop::limits::kTimeWindowSeconds,
                                                                 fontloop::limits::kTimeWindowSeconds);
  const auto changed_digit = input.ConsumeIntegralInRange<std::size_t>(0, 63);
  const auto digit_step = input.ConsumeIntegralInRange<unsigned>(1, 15);
  const std::string path = input.ConsumeRandomLengthString(64);
  std::string r = input.ConsumeRandomLengthString(64);
  if (r.empty()) r = "r";
  const Choices choices(input.ConsumeRemainingBytes<std::uint8_t>());

  std::int64_t t = TimeNear(now, offset);
  if (t == 0) t = now == 0 ? 1 : now;
  Signed q{t, r, ExpectedSignature(key, path, t, r)};
  const std::string query = WriteQuery(q, choices);
  const std::string outcome = Outcome(fontloop::sign(signer, now, path, query));
  Check(outcome == "ok", "a signed query was refused", {path, query, outcome});

  Signed changed = q;
  constexpr char kDigits[] = "0123456789abcdef";
  const auto value = static_cast<unsigned>(fontloop::HexDigitValue(changed.s[changed_digit]));
  changed.s[changed_digit] = kDigits[(value + digit_step) % 16];
  const std::string wrong = WriteQuery(changed, choices);
  Check(Outcome(fontloop::sign(signer, now, path, wrong)) == "sign wrong", "a changed digit of s passed", {path, wrong});

  Signed upper = q;
  for (char& c : upper.s) c = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
  if (upper.s != q.s) {
    const std::string shouting = WriteQuery(upper, choices);
    Check(Outcome(fontloop::sign(signer, now, path, shouting)) == "sign wrong", "an upper-case s passed",
          {path, shouting});
  }

  Signed late = q;
  late.t = TimeNear(now, offset < 0 ? -(fontloop::limits::kTimeWindowSeconds + 1) : fontloop::limits::kTimeWindowSeconds + 1);
  late.s = ExpectedSignature(key, path, late.t, r);
  const std::string stale = WriteQuery(late, choices);
  Check(Outcome(fontloop::sign(signer, now, path, stale)) == "time wrong", "a t outside the window passed",
        {path, stale});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  FuzzedDataProvider input(data + 1, size - 1);
  if (data[0] & 1) {
    CheckSignedQuery(input);
  } else {
    CheckAnyQuery(input);
  }
  return 0;
}
