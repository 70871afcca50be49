/*
 * Tests the signature check from its parts upward: query decoding, number parsing, the signed
 * message, the steps of sign in their order, and the parsing of the key. SignTest holds a fixed
 * clock and key, so each case signs its own query with Signed and reads the outcome from Check as
 * "ok" or the error text.
 */
#include "main/sign.h"

#include <gtest/gtest.h>

#include "main/query.h"
#include "main/sign_key.h"

namespace fontloop {
namespace {

// A dropped pair and an absent key both read as empty, so the "bad" row alone cannot tell them
// apart; the check after the table does, where a later valid pair is found.
TEST(Query, FollowsFormDecoding) {
  const Query q("a=1&b=x+y;c=%41%42&a=2&&d&e=&bad=%zz&%zz=1&f=%2B5;g=1=2");
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {
      {"a", "1"},      // the first value counts
      {"b", "x y"},    // "+" is a space
      {"c", "AB"},     // ";" separates pairs too
      {"d", ""},       // no "=": an empty value
      {"e", ""},
      {"bad", ""},     // a bad escape drops the pair
      {"f", "+5"},
      {"g", "1=2"},    // split at the first "="
      {"missing", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(q.Get(c.key), c.want) << c.key;
  EXPECT_EQ(Query("bad=%zz&bad=ok").Get("bad"), "ok");  // the dropped pair does not count as first
  EXPECT_EQ(Query("T=1").Get("t"), "");                 // keys are case-sensitive
}

// The two ends of the 64-bit range parse and one past the upper end does not. Leading zeros are
// allowed, but spaces, a second sign or other trailing text are not.
TEST(ParseInt64, Table) {
  struct Case {
    const char* in;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"1652400000", 1652400000},
      {"+1652400000", 1652400000},
      {"-5", -5},
      {"0001", 1},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.5", std::nullopt},
      {"abc", std::nullopt},
      {"0x10", std::nullopt},
      {"1_000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt64(c.in), c.want) << c.in;
}

class SignTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kNow = 1652400000;
  // key_ must stay above signer_: members are initialized in the order they are declared, and
  // signer_ is made from key_.
  SignKey key_{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  HmacSha256Key signer_ = HmacSha256Key::New(key_).value();

  // Signs with the raw key, while Check uses the prepared signer_, so an "ok" also shows that the
  // two forms give the same signature.
  std::string Signed(std::int64_t t, std::string_view r, std::string_view path = "/font/version") {
    return SignSha256(key_, SignedMessage(path, t, r)).value();
  }
  std::string Check(std::string_view query, std::string_view path = "/font/version") {
    auto ok = sign(signer_, kNow, path, query);
    return ok ? "ok" : ok.error().message;
  }
};

TEST_F(SignTest, TheMessageIsPathTimeAndRandom) {
  EXPECT_EQ(SignedMessage("/font/version", 1652400000, "k7Qz"), "/font/version1652400000k7Qz");
  // A negative time keeps its minus sign, and r goes in as decoded, with its space.
  EXPECT_EQ(SignedMessage("/font/list", -7, "a b"), "/font/list-7a b");
}

TEST_F(SignTest, TimeWindowEdges) {
  // Both ends of the window count as inside: a distance of 15 passes and 16 fails, before or after
  // the clock.
  for (std::int64_t dt : {-15, -1, 0, 1, 15}) {
    const std::int64_t t = kNow + dt;
    EXPECT_EQ(Check("t=" + std::to_string(t) + "&r=x&s=" + Signed(t, "x")), "ok") << dt;
  }
  // These queries are correctly signed, so the time alone is what refuses them.
  for (std::int64_t dt : {-16, 16, -100000}) {
    const std::int64_t t = kNow + dt;
    EXPECT_EQ(Check("t=" + std::to_string(t) + "&r=x&s=" + Signed(t, "x")), "time wrong") << dt;
  }
}

TEST_F(SignTest, BadTimesFailFirst) {
  const std::string n = std::to_string(kNow);
  // Most of these lack r, and all lack s, yet the time error is the one reported. In "t=+" the
  // plus decodes to a space, which ParseInt64 refuses; the two extreme values parse and need a
  // distance that does not overflow.
  for (const std::string& q : {std::string(""), std::string("t="), std::string("t=0"), std::string("t=abc"),
                              "t=" + n + ".5", std::string("t=99999999999999999999"),
                              std::string("t=-9223372036854775808"), std::string("t=9223372036854775807"),
                              "t=+" + n + "&r=x", "t=" + n + "%20&r=x"})
    EXPECT_EQ(Check(q), "time wrong") << q;
}

// The message is built from the parsed number, not from the text sent, so "+1652400000" and
// "0001652400000" share the signature of 1652400000.
TEST_F(SignTest, SignedPlusAndLeadingZerosSignThePlainNumber) {
  const std::string s = Signed(kNow, "x");
  EXPECT_EQ(Check("t=%2B" + std::to_string(kNow) + "&r=x&s=" + s), "ok");
  EXPECT_EQ(Check("t=000" + std::to_string(kNow) + "&r=x&s=" + s), "ok");
}

TEST_F(SignTest, RandomIsRequiredAndDecoded) {
  const std::string t = "t=" + std::to_string(kNow);
  // A missing r and an empty one are the same to sign, and both are refused before s is looked at.
  EXPECT_EQ(Check(t + "&s=whatever"), "rand wrong");
  EXPECT_EQ(Check(t + "&r=&s=whatever"), "rand wrong");
  // The signature covers the decoded text: "a+b" is signed as "a b" and "%41" as "A".
  EXPECT_EQ(Check(t + "&r=a+b&s=" + Signed(kNow, "a b")), "ok");
  EXPECT_EQ(Check(t + "&r=%41&s=" + Signed(kNow, "A")), "ok");
}

TEST_F(SignTest, SignatureMustMatchExactly) {
  const std::string t = "t=" + std::to_string(kNow) + "&r=x";
  std::string upper = Signed(kNow, "x");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The comparison is by bytes, so the same hexadecimal digits in upper case do not match.
  EXPECT_EQ(Check(t + "&s=" + upper), "sign wrong");
  // Without s the value is empty, which already differs in length from the expected signature.
  EXPECT_EQ(Check(t), "sign wrong");
  EXPECT_EQ(Check(t + "&s=" + Signed(kNow, "x").substr(1)), "sign wrong");
  EXPECT_EQ(Check(t + "&s=" + Signed(kNow, "x", "/font/list")), "sign wrong");  // signed for another path
  EXPECT_EQ(Check(t + "&s=" + Signed(kNow, "x", "/font/list"), "/font/list"), "ok");
}

TEST_F(SignTest, FirstValuesCountAndSemicolonsSeparate) {
  const std::string n = std::to_string(kNow);
  const std::string s = Signed(kNow, "x");
  EXPECT_EQ(Check("t=" + n + ";r=x;s=" + s), "ok");
  // The later t, r and s are ignored; in the case after it the stale t=1 comes first and decides.
  EXPECT_EQ(Check("t=" + n + "&t=1&r=x&r=y&s=" + s + "&s=0"), "ok");
  EXPECT_EQ(Check("t=1&t=" + n + "&r=x&s=" + s), "time wrong");
  // The same signed query is accepted again within the window.
  EXPECT_EQ(Check("t=" + n + "&r=x&s=" + s), "ok");
}

TEST(ParseSignKey, Table) {
  auto key = ParseSignKey("000102030405060708090a0B0c0D0e0F");
  ASSERT_TRUE(key);
  EXPECT_EQ((*key)[0], 0x00);
  EXPECT_EQ((*key)[11], 0x0b);
  EXPECT_EQ((*key)[15], 0x0f);
  // In order: empty, too short, one digit short, one too many, then two of the right length that
  // hold a "g" and a space.
  for (const char* bad : {"", "00", "000102030405060708090a0b0c0d0e0", "000102030405060708090a0b0c0d0e0f0",
                          "000102030405060708090a0b0c0d0e0g", "00 102030405060708090a0b0c0d0e0f"}) {
    auto r = ParseSignKey(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().message.find("FONTLOOP_SIGN_KEY"), std::string::npos);
    EXPECT_NE(r.error().message.find("32 hexadecimal digits"), std::string::npos);
  }
  EXPECT_FALSE(ParseSignKey(nullptr));
  // The error never echoes the value.
  EXPECT_EQ(ParseSignKey("secretsecretsecretsecretsecretsecret").error().message.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace fontloop
