/*
 * Runs CheckRequestSignature over a table of queries signed with the service key or with a paired
 * origin's key, plus a stale unsigned one, and compares each outcome as text: "ok" or the error
 * message. A map plays the pairing registry, and once the table is done its key is erased to show
 * that the origin's signature then fails while the service key's still passes. The current time is
 * a constant passed in, so no result depends on the clock.
 */
#include "service/request_signature.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "service/sign.h"

namespace fontloop {
namespace {

constexpr std::int64_t kNow = 1700000000;
constexpr const char* kPaired = "https://fonts.example";

SignKey ServiceKey() {
  SignKey key{};
  key.fill(7);
  return key;
}

SignKey OriginKey() {
  SignKey key{};
  key.fill(8);
  return key;
}

std::string QuerySignedWith(const SignKey& key) {
  return "t=" + std::to_string(kNow) + "&r=abc&s=" + SignSha256(key, SignedMessage("/font/list", kNow, "abc")).value();
}

TEST(CheckRequestSignature, TakesTheServiceKeyAlwaysAndAnOriginsKeyFromThatOriginWhileItHasOne) {
  // The paired sites, as the registry would give their keys.
  std::map<std::string, std::shared_ptr<const HmacSha256Key>, std::less<>> paired;
  paired[kPaired] = std::make_shared<const HmacSha256Key>(HmacSha256Key::New(OriginKey()).value());
  // Holds the map by reference, so the erase further down takes effect on the next check.
  const OriginKeyOf origin_key = [&paired](std::string_view origin) -> std::shared_ptr<const HmacSha256Key> {
    const auto found = paired.find(origin);
    return found == paired.end() ? nullptr : found->second;
  };
  const auto service = HmacSha256Key::New(ServiceKey()).value();
  const auto check = [&](const std::string& query, const char* origin) {
    net::Request request{"GET", "/font/list", query, 11};
    // The name is in lower case while the check asks for "Origin", so the paired row passes only
    // if field names are matched without regard to case.
    if (origin != nullptr) request.fields.emplace_back("origin", origin);
    const auto checked = CheckRequestSignature(service, origin_key, kNow, request);
    return checked ? std::string("ok") : checked.error().message;
  };
  const std::string by_service = QuerySignedWith(ServiceKey());
  const std::string by_origin = QuerySignedWith(OriginKey());
  // The stale row needs no s: with t=1 the time step fails first, and the origin's key is not even
  // looked up.
  const struct {
    const char* what;
    // The stale row binds this to a temporary string, which lives as long as the array because the
    // aggregate is initialized with braces.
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
  for (const auto& c : cases) EXPECT_EQ(check(c.query, c.origin), c.outcome) << c.what;

  paired.erase(kPaired);
  EXPECT_EQ(check(by_origin, kPaired), "sign wrong") << "revoked";
  EXPECT_EQ(check(by_service, kPaired), "ok");
  const auto checked = CheckRequestSignature(service, {}, kNow, {"GET", "/font/list", by_origin, 11, {{"Origin", kPaired}}});
  EXPECT_EQ(checked.error().message, "sign wrong") << "pairing off";
}

}  // namespace
}  // namespace fontloop
