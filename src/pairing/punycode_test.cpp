#include "pairing/punycode.h"

#include <gtest/gtest.h>

namespace fontloop {
namespace {

// Samples of RFC 3492, section 7.1, and a name of every day.
TEST(Punycode, EncodesAndDecodesTheStandardsSamples) {
  const struct {
    std::u32string unicode;
    const char* ascii;
  } cases[] = {
      {U"b\u00FCcher", "bcher-kva"},
      {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      {U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
      {U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
      {U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
      {U"-> $1.00 <-", "-> $1.00 <--"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PunycodeEncode(c.unicode), c.ascii);
    EXPECT_EQ(PunycodeDecode(c.ascii), c.unicode) << c.ascii;
  }
}

TEST(Punycode, DecodingRefusesWhatIsNoPunycode) {
  for (const char* bad : {"bcher-kv\xC3\xA4", "abc-!", "99999999999999", "zzzzzzzzzzzzzzzzzzzz", "bcher-kv"}) {
    EXPECT_EQ(PunycodeDecode(bad), std::nullopt) << bad;
  }
  // The digits of a surrogate or of a code point past U+10FFFF decode to no text.
  EXPECT_EQ(PunycodeDecode(PunycodeEncode(std::u32string(1, 0xD800)).value()), std::nullopt);
  EXPECT_EQ(PunycodeDecode(PunycodeEncode(std::u32string(1, 0x110000)).value()), std::nullopt);
}

TEST(HostToAscii, WritesEveryLabelBeyondAsciiAsABrowserDoes) {
  EXPECT_EQ(HostToAscii("b\xC3\xBC" "cher.example"), "xn--bcher-kva.example");
  EXPECT_EQ(HostToAscii("WWW.Example.COM"), "www.example.com");
  EXPECT_EQ(HostToAscii("\xD0\xB0pple.com"), "xn--pple-43d.com");
  EXPECT_EQ(HostToAscii("bad\xFF.com"), std::nullopt);
}

TEST(HostToUnicode, DecodesOnlyTheOnePunycodeOfShowableLetters) {
  const struct {
    std::string host;
    const char* shown;  // null: the host as it is
  } cases[] = {
      {"xn--bcher-kva.example", "b\xC3\xBC" "cher.example"},
      {"www.example.com", "www.example.com"},
      {"xn--pple-43d.com", "\xD0\xB0pple.com"},
      // Not the form a browser writes: upper-case digits, ASCII alone.
      {"xn--BCHER-KVA.example", "xn--BCHER-KVA.example"},
      {"xn--abc-.example", "xn--abc-.example"},
      // A right-to-left override (U+202E) and a full stop of another script
      // (U+3002) are never shown as they are.
      {"xn--" + PunycodeEncode(U"a\u202Eb").value() + ".com", nullptr},
      {"xn--" + PunycodeEncode(U"a\u3002b").value() + ".com", nullptr},
      {"xn--zz.com", "xn--zz.com"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostToUnicode(c.host), c.shown ? std::string(c.shown) : c.host) << c.host;
  }
}

}  // namespace
}  // namespace fontloop
