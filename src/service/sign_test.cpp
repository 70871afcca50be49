/*
 * Checks sign with a fixed key and a fixed current time, each query being built by hand around a
 * signature from the fixture. The fixture signs through the same SignedMessage that the check
 * uses, so the message format itself is pinned by literal strings in the first test. The other
 * tests cover the order of the steps, the time window, the decoding of parameters and the exact
 * comparison of s.
 */
#include "service/sign.h"

#include <gtest/gtest.h>

#include <string>

namespace fontloop {
namespace {

class SignTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kNow = 1652400000;
  SignKey key_{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  // Must stay below key_: members are initialized in the order of their declaration.
  HmacSha256Key signer_ = HmacSha256Key::New(key_).value();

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
  EXPECT_EQ(SignedMessage("/font/list", -7, "a b"), "/font/list-7a b");
}

TEST_F(SignTest, TimeWindowEdges) {
  for (std::int64_t dt : {-15, -1, 0, 1, 15}) {
    const std::int64_t t = kNow + dt;
    EXPECT_EQ(Check("t=" + std::to_string(t) + "&r=x&s=" + Signed(t, "x")), "ok") << dt;
  }
  // One second past the window on either side is refused although the signature is right.
  for (std::int64_t dt : {-16, 16, -100000}) {
    const std::int64_t t = kNow + dt;
    EXPECT_EQ(Check("t=" + std::to_string(t) + "&r=x&s=" + Signed(t, "x")), "time wrong") << dt;
  }
}

TEST_F(SignTest, BadTimesFailFirst) {
  const std::string n = std::to_string(kNow);
  // The twenty nines do not fit 64 bits and count as no time, while the two int64 limits do parse
  // and must fail by distance without overflow. A bare "+" in a query decodes to a space, so
  // "t=+..." is no number.
  for (const std::string& q : {std::string(""), std::string("t="), std::string("t=0"), std::string("t=abc"),
                              "t=" + n + ".5", std::string("t=99999999999999999999"),
                              std::string("t=-9223372036854775808"), std::string("t=9223372036854775807"),
                              "t=+" + n + "&r=x", "t=" + n + "%20&r=x"})
    EXPECT_EQ(Check(q), "time wrong") << q;
}

TEST_F(SignTest, SignedPlusAndLeadingZerosSignThePlainNumber) {
  // The check signs the parsed number and not the text of t, so one signature serves both
  // spellings; %2B decodes to a real plus sign.
  const std::string s = Signed(kNow, "x");
  EXPECT_EQ(Check("t=%2B" + std::to_string(kNow) + "&r=x&s=" + s), "ok");
  EXPECT_EQ(Check("t=000" + std::to_string(kNow) + "&r=x&s=" + s), "ok");
}

TEST_F(SignTest, RandomIsRequiredAndDecoded) {
  const std::string t = "t=" + std::to_string(kNow);
  // The s given here is wrong as well, but the missing r is reported because its step comes first.
  EXPECT_EQ(Check(t + "&s=whatever"), "rand wrong");
  EXPECT_EQ(Check(t + "&r=&s=whatever"), "rand wrong");
  EXPECT_EQ(Check(t + "&r=a+b&s=" + Signed(kNow, "a b")), "ok");
  EXPECT_EQ(Check(t + "&r=%41&s=" + Signed(kNow, "A")), "ok");
}

TEST_F(SignTest, SignatureMustMatchExactly) {
  const std::string t = "t=" + std::to_string(kNow) + "&r=x";
  // Upper case must fail because the comparison does not fold case.
  std::string upper = Signed(kNow, "x");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Check(t + "&s=" + upper), "sign wrong");
  EXPECT_EQ(Check(t), "sign wrong");
  EXPECT_EQ(Check(t + "&s=" + Signed(kNow, "x").substr(1)), "sign wrong");
  EXPECT_EQ(Check(t + "&s=" + Signed(kNow, "x", "/font/list")), "sign wrong");  // signed for another path
  EXPECT_EQ(Check(t + "&s=" + Signed(kNow, "x", "/font/list"), "/font/list"), "ok");
}

TEST_F(SignTest, FirstValuesCountAndSemicolonsSeparate) {
  const std::string n = std::to_string(kNow);
  const std::string s = Signed(kNow, "x");
  EXPECT_EQ(Check("t=" + n + ";r=x;s=" + s), "ok");
  // The later t, r and s would each fail if they were the ones read.
  EXPECT_EQ(Check("t=" + n + "&t=1&r=x&r=y&s=" + s + "&s=0"), "ok");
  EXPECT_EQ(Check("t=1&t=" + n + "&r=x&s=" + s), "time wrong");
  // The same signed query is accepted again within the window.
  EXPECT_EQ(Check("t=" + n + "&r=x&s=" + s), "ok");
}

}  // namespace
}  // namespace fontloop
