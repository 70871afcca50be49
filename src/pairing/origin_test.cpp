/*
 * Pins down the origin rules with tables of literal cases. CheckOrigin gets one table of origins
 * it must take and one that pairs each refused origin with a piece of its message, so a refusal
 * for the wrong reason fails too. The functions behind the HTML are tested apart, and OriginHtml
 * is compared as a whole string, so a change of tag, class or order in its output needs a change
 * here.
 */
#include "pairing/origin.h"

#include <gtest/gtest.h>

namespace fontloop {
namespace {

TEST(CheckOrigin, TakesWhatABrowserSerializes) {
  for (const char* origin : {
           "https://example.com", "https://www.example.co.uk:8443", "https://xn--bcher-kva.example",
           "https://a-b_c.example", "https://192.0.2.1", "https://[::1]:9000", "http://localhost:8080",
           "http://127.0.0.1:5173", "http://[::1]", "http://localhost", "https://localhost",
       }) {
    // The streamed part runs only when the expectation fails, so error() is asked only of a
    // refused origin.
    EXPECT_TRUE(CheckOrigin(origin)) << origin << ": " << CheckOrigin(origin).error().message;
  }
}

TEST(CheckOrigin, RefusesAnythingElseAndSaysWhy) {
  const struct {
    std::string origin;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"null", "opaque"},
      {"example.com", "does not start with https://"},
      {"HTTPS://example.com", "does not start with https://"},
      {"ftp://example.com", "does not start with https://"},
      {"https://example.com/", "path"},
      {"https://example.com/app", "path"},
      {"https://example.com?x", "path"},
      {"https://example.com#x", "path"},
      {"https://user:pw@example.com", "user name"},
      {"https://Example.com", "capital"},
      {"https://example.com.", "ends in a dot"},
      {"https://example..com", "empty label"},
      {"https://.example.com", "empty label"},
      {"https://exa mple.com", "space"},
      {"https://exa%41mple.com", "\"%\""},
      {"https://example.com:443", "default port"},
      {"http://localhost:80", "default port"},
      {"https://example.com:0443", "starts with 0"},
      {"https://example.com:65536", "past 65535"},
      {"https://example.com:", "no port"},
      {"https://example.com:8x", "not a number"},
      {"http://example.com", "http:// is taken only"},
      {"http://127.0.0.2", "http:// is taken only"},
      {"http://localhost.", "ends in a dot"},
      {"https://b\xC3\xBC" "cher.example", "a browser writes the host as xn--bcher-kva.example"},
      {"https://xn--zz.example", "not valid Punycode"},
      {"https://xn--abc-.example", "not valid Punycode"},
      {"https://1.2.3", "four decimal numbers"},
      {"https://0x7f.0.0.1", "four decimal numbers"},
      {"https://127.000.0.1", "four decimal numbers"},
      {"https://300.0.0.1", "four decimal numbers"},
      {"https://[::2]", "only [::1]"},
      {"https://[::1", "no closing"},
      {"https://" + std::string(64, 'a') + ".com", "longer than 63"},
      {"https://" + std::string(300, 'a'), "longer than any"},
      {"https://exa*mple.com", "which no host name has"},
  };
  for (const auto& c : cases) {
    const auto checked = CheckOrigin(c.origin);
    // ASSERT rather than EXPECT: an origin wrongly accepted has no error to read on the next line,
    // so the test stops here.
    ASSERT_FALSE(checked) << c.origin;
    EXPECT_NE(checked.error().message.find(c.why), std::string::npos) << c.origin << ": " << checked.error().message;
  }
}

// The result is compared as the text it cuts out, not as offsets. In the last case "bücher" takes
// seven bytes, so the bold part begins at byte 8.
TEST(RegistrableDomain, IsTheLastTwoLabelsOrThreeUnderACountrysSecondLevel) {
  const struct {
    const char* host;
    const char* bold;
  } cases[] = {
      {"example.com", "example.com"},
      {"www.shop.example.com", "example.com"},
      {"www.example.co.uk", "example.co.uk"},
      {"example.com.au", "example.com.au"},
      {"co.uk", "co.uk"},
      {"fonts.example.de", "example.de"},
      {"a.b.example.io", "example.io"},
      {"localhost", "localhost"},
      {"intranet", "intranet"},
      {"192.0.2.1", "192.0.2.1"},
      {"[::1]", "[::1]"},
      {"b\xC3\xBC" "cher.b\xC3\xBC" "cher.example", "b\xC3\xBC" "cher.example"},
  };
  for (const auto& c : cases) {
    const std::string_view host = c.host;
    const auto [begin, end] = RegistrableDomain(host);
    EXPECT_EQ(host.substr(begin, end - begin), c.bold) << c.host;
  }
}

TEST(MixesScripts, CountsLettersNotDigitsOrHyphens) {
  EXPECT_FALSE(MixesScripts("example-2.com"));
  // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
  // and "c" is one.
  EXPECT_FALSE(MixesScripts("b\xC3\xBC" "cher.example"));
  EXPECT_TRUE(MixesScripts("\xD0\xB0pple.com"));                    // Cyrillic a, Latin pple
  // "com" is Latin, so a name wholly in Cyrillic still mixes scripts with it; the next case has a
  // Cyrillic top label and does not.
  EXPECT_TRUE(MixesScripts("\xD0\xB0\xD1\x80\xD1\x80\xD3\x8F\xD0\xB5.com"));  // all Cyrillic, then com
  EXPECT_FALSE(MixesScripts("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84"));  // пример.рф
}

TEST(OriginHtml, BoldsTheOwnerShowsUnicodeAndPunycodeWhereScriptsMix) {
  EXPECT_EQ(OriginHtml("https://fonts.example.com:8443"),
            "<span class=\"scheme\">https://</span><span class=\"host\">fonts.<b>example.com</b></span>"
            "<span class=\"port\">:8443</span>");
  // The letters are of one script, so no "ascii" span follows, although the host shown differs
  // from the one given.
  EXPECT_EQ(OriginHtml("https://xn--bcher-kva.example"),
            "<span class=\"scheme\">https://</span><span class=\"host\"><b>b\xC3\xBC" "cher.example</b></span>");
  EXPECT_EQ(OriginHtml("https://xn--pple-43d.com"),
            "<span class=\"scheme\">https://</span><span class=\"host\"><b>\xD0\xB0pple.com</b></span>"
            "<span class=\"ascii\">written in ASCII: https://xn--pple-43d.com</span>");
}

TEST(EscapeHtml, EscapesWhatEndsATextOrAnAttribute) {
  // Escaping "&" after the others would turn "&lt;" into "&amp;lt;"; the expected text rules that
  // out.
  EXPECT_EQ(EscapeHtml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
}

}  // namespace
}  // namespace fontloop
