/*
 * Checks which key is accepted for which Origin, using a registry opened in a test directory. One
 * origin is granted a key, the same path, time and random text are signed with the service key and
 * with that key, and a table pairs each query with an Origin. The order matters at the end: the
 * pairing is revoked only after the table has run.
 */
#include "main/request_signature.h"

#include <gtest/gtest.h>

#include "main/pairings.h"
#include "main/sign.h"
#include "main/test_dir.h"

namespace fontloop {
namespace {

constexpr std::int64_t kNow = 1700000000;
constexpr const char* kPaired = "https://fonts.example";

SignKey ServiceKey() {
  SignKey key{};
  key.fill(7);
  return key;
}

// The path, time and random text are fixed, so two queries made here differ in the signature
// alone.
std::string QuerySignedWith(const SignKey& key) {
  return "t=" + std::to_string(kNow) + "&r=abc&s=" + SignSha256(key, SignedMessage("/font/list", kNow, "abc")).value();
}

// Grant hands the key out as hexadecimal text; two digits make one byte, so "0a" becomes 10.
SignKey KeyFromHex(const std::string& hex) {
  SignKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return key;
}

TEST(CheckRequestSignature, TakesTheServiceKeyAlwaysAndAnOriginsKeyFromThatOriginWhilePaired) {
  TestDir dir;
  auto pairings = PairingRegistry::Open(dir.File("pairings.txt"), ServiceKey()).value();
  const std::string hex = pairings->Grant(kPaired, Ticket{kNow + 1, std::string(32, 'a'), ""}, kNow).value();
  const SignKey origin_key = KeyFromHex(hex);
  const auto service = HmacSha256Key::New(ServiceKey()).value();
  const auto check = [&](const std::string& query, const char* origin) {
    net::Request request{"GET", "/font/list", query, 11};
    // The name is in lower case here while the checked code asks for "Origin", so the paired cases
    // also need a field lookup that ignores case.
    if (origin != nullptr) request.fields.emplace_back("origin", origin);
    const auto checked = CheckRequestSignature(service, pairings.get(), kNow, request);
    return checked ? std::string("ok") : checked.error().message;
  };
  const std::string by_service = QuerySignedWith(ServiceKey());
  const std::string by_origin = QuerySignedWith(origin_key);
  const struct {
    const char* what;
    const std::string& query;
    const char* origin;
    const char* outcome;
  } cases[] = {
      {"service key, no Origin", by_service, nullptr, "ok"},
      {"service key, any Origin", by_service, "https://other.example", "ok"},
      {"service key, Origin null", by_service, "null", "ok"},
      {"origin key from its origin", by_origin, kPaired, "ok"},
      {"origin key without Origin", by_origin, nullptr, "sign wrong"},
      {"origin key with Origin null", by_origin, "null", "sign wrong"},
      {"origin key from another origin", by_origin, "https://other.example", "sign wrong"},
      {"origin key from its origin, written otherwise", by_origin, "https://FONTS.example", "sign wrong"},
      {"origin key, stale", "t=1&r=abc", kPaired, "time wrong"},
  };
  // The stale case has no s at all: t=1 lies far outside the window, so the time step fails before
  // any signature is compared, and no second key is tried.
  for (const auto& c : cases) EXPECT_EQ(check(c.query, c.origin), c.outcome) << c.what;

  // The query that passed in the table must now fail, while the service key still works from the
  // same origin.
  ASSERT_TRUE(pairings->Revoke(kPaired));
  EXPECT_EQ(check(by_origin, kPaired), "sign wrong") << "revoked";
  EXPECT_EQ(check(by_service, kPaired), "ok");
  const auto checked = CheckRequestSignature(service, nullptr, kNow, {"GET", "/font/list", by_origin, 11, {{"Origin", kPaired}}});
  EXPECT_EQ(checked.error().message, "sign wrong") << "no registry";
}

}  // namespace
}  // namespace fontloop
