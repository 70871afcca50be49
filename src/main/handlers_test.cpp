/*
 * Calls the handlers directly, without a router or socket, on a service with a fixed key, a fixed
 * clock and a print function that collects its lines. Queries are signed for that same key and
 * time, so a test breaks one part and sees which check answers first. Header lists are compared
 * whole, order included.
 */
#include "main/handlers.h"

#include <gtest/gtest.h>

#include "main/sign.h"

namespace fontloop {
namespace {

constexpr std::int64_t kNow = 1700000000;

SignKey TestKey() {
  SignKey key{};
  // Each byte differs from its neighbours (A0, A1, A2 and so on), so a key read in the wrong order
  // would give another signature.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
  return key;
}

// The service keeps the `lines` pointer, so the vector must outlive it.
Service MakeService(std::vector<std::string>* lines) {
  return Service{HmacSha256Key::New(TestKey()).value(), [] { return kNow; },
                 [lines](std::string_view line) { lines->emplace_back(line); }};
}

// Signed with the key's bytes, not with the service's prepared key.
std::string SignedQuery(std::string_view path) {
  // `s` comes last, so text appended to the query extends the signature unless it starts with "&".
  return "t=" + std::to_string(kNow) + "&r=abc&s=" + SignSha256(TestKey(), SignedMessage(path, kNow, "abc")).value();
}

std::vector<net::Headers::Entry> CommonHeadersAround(std::vector<net::Headers::Entry> own) {
  std::vector<net::Headers::Entry> all = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Headers", "Content-Type,AccessToken,X-CSRF-Token, Authorization, Token"},
      {"Access-Control-Allow-Credentials", "true"},
      {"Access-Control-Allow-Methods", "GET, OPTIONS"},
  };
  all.insert(all.end(), own.begin(), own.end());
  all.emplace_back("Access-Control-Allow-Private-Network", "true");
  return all;
}

// The method plays no part in the answer: POST and OPTIONS get the same body and headers as GET,
// and no progress line is printed.
TEST(GetVersion, AnswersTheJsonVersionWithTheCommonHeaders) {
  std::vector<std::string> lines;
  const Service s = MakeService(&lines);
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
  // The added "0" makes the signature 65 digits long while the time stays valid, so the signature
  // check is the one that fails.
  const net::Response r = getVersion(s, {"GET", "/font/version", SignedQuery("/font/version") + "0", 11});
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "sign wrong\n");
  EXPECT_EQ(r.headers.Get("Access-Control-Allow-Origin"), nullptr);
  EXPECT_EQ(getVersion(s, {"OPTIONS", "/font/version", "", 11}).body, "time wrong\n");
}

TEST(ListFontInfo, AnUnsignedRequestReadsNoFileAndSaysSo) {
  std::vector<std::string> lines;
  const Service s = MakeService(&lines);
  const net::Response r = listFontInfo(s, {"GET", "/font/list", "t=1", 11});
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "time wrong\n");
  // The first line is printed before the check; the second, "listFontInfo set header", comes only
  // on success.
  EXPECT_EQ(lines, std::vector<std::string>{"rcv listFontInfo"});
}

TEST(GetFontfile, SignatureThenNameChecks) {
  std::vector<std::string> lines;
  const Service s = MakeService(&lines);
  const std::string q = SignedQuery("/font/file");
  EXPECT_EQ(getFontfile(s, {"GET", "/font/file", q, 11}).body, "file name can not be empty\n");
  // The signed message holds the path, time and random text but not `fn`, so the signature still
  // holds and the name check is reached.
  EXPECT_EQ(getFontfile(s, {"GET", "/font/file", q + "&fn=", 11}).body, "file name can not be empty\n");
  EXPECT_EQ(getFontfile(s, {"GET", "/font/file", "fn=a.ttf", 11}).body, "time wrong\n");
}

}  // namespace
}  // namespace fontloop
