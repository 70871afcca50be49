/*
 * Exercises the four handlers directly, with no router or server, under a fixed key and a stopped
 * clock. Queries are signed here for a given path, and the tests check which refusals come back at
 * once and which requests leave work for a worker. That work is never run, so no font directory or
 * file is needed. Progress lines are collected in a vector that each test owns.
 */
#include "service/handlers.h"

#include <gtest/gtest.h>

#include "service/sign.h"

namespace fontloop {
namespace {

// The service's clock and the signed queries share this moment, so a signed time matches the clock
// exactly.
constexpr std::int64_t kNow = 1700000000;

SignKey TestKey() {
  SignKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
  return key;
}

// `lines` is held by pointer and must outlive the service. No origin key is set, so pairing is
// off.
Service MakeService(std::vector<std::string>* lines) {
  return Service{HmacSha256Key::New(TestKey()).value(), [] { return kNow; },
                 [lines](std::string_view line) { lines->emplace_back(line); }};
}

// Signed with the key's bytes, not with the service's prepared key.
std::string SignedQuery(std::string_view path) {
  // Gives "t=1700000000&r=abc&s=" and the signature. The path goes into the signature but not into
  // the query, so a query signed for one endpoint fails at another.
  return "t=" + std::to_string(kNow) + "&r=abc&s=" + SignSha256(TestKey(), SignedMessage(path, kNow, "abc")).value();
}

std::vector<net::Headers::Entry> CommonHeadersAround(std::vector<net::Headers::Entry> own) {
  std::vector<net::Headers::Entry> all = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Headers", "Content-Type,AccessToken,X-CSRF-Token, Authorization, Token"},
      {"Access-Control-Allow-Credentials", "true"},
      {"Access-Control-Allow-Methods", "GET, OPTIONS"},
  };
  // A handler's own headers stand between the leading and the trailing common ones, and the
  // comparison is of the ordered entries.
  all.insert(all.end(), own.begin(), own.end());
  all.emplace_back("Access-Control-Allow-Private-Network", "true");
  return all;
}

TEST(GetVersion, AnswersTheJsonVersionWithTheCommonHeaders) {
  std::vector<std::string> lines;
  const Service s = MakeService(&lines);
  // The signed message holds no method, so the same query passes for all three.
  for (const char* method : {"GET", "POST", "OPTIONS"}) {
    const net::Response r = getVersion(s, {method, "/font/version", SignedQuery("/font/version"), 11});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "\"v1.0.2\"");
    EXPECT_EQ(r.headers.entries(), CommonHeadersAround({{"Content-Type", "application/json;charset=UTF-8"}}));
  }
  EXPECT_TRUE(lines.empty());
}

TEST(GetVersion, FailsWithThePlainErrorForm) {
  std::vector<std::string> lines;
  const Service s = MakeService(&lines);
  // The added digit spoils only the signature; the time still passes, hence "sign wrong" and not
  // "time wrong".
  const net::Response r = getVersion(s, {"GET", "/font/version", SignedQuery("/font/version") + "0", 11});
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "sign wrong\n");
  // An error answer leaves out the common headers that a good answer carries.
  EXPECT_EQ(r.headers.Get("Access-Control-Allow-Origin"), nullptr);
  EXPECT_EQ(getVersion(s, {"OPTIONS", "/font/version", "", 11}).body, "time wrong\n");
}

// The answer given at once, with no work left for a worker.
std::optional<net::Response> AtOnce(net::Answer answer) {
  // `answer` is taken by value, so its response can be moved out.
  if (auto* response = std::get_if<net::Response>(&answer)) return std::move(*response);
  return std::nullopt;
}

// A request without a valid signature is refused at once, reading no file
// and leaving no work for the workers; a signed one leaves its work.
TEST(ListFontInfo, AnUnsignedRequestIsRefusedAtOnceAndSaysSo) {
  std::vector<std::string> lines;
  const Service s = MakeService(&lines);
  const auto r = AtOnce(listFontInfo(s, {"GET", "/font/list", "t=1", 11}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->body, "time wrong\n");
  // The progress line is printed for a refused request too.
  EXPECT_EQ(lines, std::vector<std::string>{"rcv listFontInfo"});
  EXPECT_FALSE(AtOnce(listFontInfo(s, {"GET", "/font/list", SignedQuery("/font/list"), 11})));
}

// The face list is signed and refused as the list is, under its own path.
TEST(ListFaceInfo, IsSignedAsTheListIsUnderItsOwnPath) {
  std::vector<std::string> lines;
  const Service s = MakeService(&lines);
  const auto r = AtOnce(listFaceInfo(s, {"GET", "/font/faces", "t=1", 11}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->body, "time wrong\n");
  const auto other = AtOnce(listFaceInfo(s, {"GET", "/font/faces", SignedQuery("/font/list"), 11}));
  ASSERT_TRUE(other) << "a query signed for /font/list";
  EXPECT_EQ(other->body, "sign wrong\n");
  // Both refused calls have printed their line; the signed call comes only after this check.
  EXPECT_EQ(lines, (std::vector<std::string>{"rcv listFaceInfo", "rcv listFaceInfo"}));
  EXPECT_FALSE(AtOnce(listFaceInfo(s, {"GET", "/font/faces", SignedQuery("/font/faces"), 11})));
}

TEST(GetFontfile, SignatureThenNameChecksAtOnce) {
  std::vector<std::string> lines;
  const Service s = MakeService(&lines);
  const std::string q = SignedQuery("/font/file");
  // The first two queries pass the signature and fail on the name, missing or empty. The last two
  // carry a name but fail earlier, which fixes the order of the checks.
  struct Case {
    std::string query;
    const char* body;
  } cases[] = {
      {q, "file name can not be empty\n"},
      {q + "&fn=", "file name can not be empty\n"},
      {"fn=a.ttf", "time wrong\n"},
      {SignedQuery("/font/list") + "&fn=a.ttf", "sign wrong\n"},
  };
  for (const auto& c : cases) {
    const auto r = AtOnce(getFontfile(s, {"GET", "/font/file", c.query, 11}));
    ASSERT_TRUE(r) << c.query;
    EXPECT_EQ(r->body, c.body) << c.query;
  }
  EXPECT_FALSE(AtOnce(getFontfile(s, {"GET", "/font/file", q + "&fn=a.ttf", 11})));
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace fontloop
