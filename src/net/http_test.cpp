/*
 * Tests header name and value clean-up, the header list built on both, and the error response. The
 * first two run tables of input and expected output and print the input on a failure; the list
 * test then shows that names are matched in their canonical form.
 */
#include "net/http.h"

#include <gtest/gtest.h>

namespace fontloop::net {
namespace {

// A dash makes the next character a word start, even after another dash. In "1abc" the digit uses
// up the word start, so the "a" stays lower case. The space in "bad name" makes the whole name
// come back unchanged.
TEST(CanonicalHeaderKey, UpperCasesWordStarts) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"content-type", "Content-Type"},
      {"CONTENT-LENGTH", "Content-Length"},
      {"access-control-allow-private-network", "Access-Control-Allow-Private-Network"},
      {"x-csrf-token", "X-Csrf-Token"},
      {"Content-Disposition", "Content-Disposition"},
      {"a--b", "A--B"},
      {"-x", "-X"},
      {"1abc", "1abc"},
      {"bad name", "bad name"},  // not a token: left alone
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalHeaderKey(c.in), c.want) << c.in;
}

// Each control byte becomes its own space, so CR LF inside a value leaves two, and the three bytes
// before ".ttf" leave three. At the ends they are trimmed away, so a lone CR LF gives an empty
// value.
TEST(SanitizeHeaderValue, TurnsControlBytesIntoSpacesAndTrims) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"attachment; filename=a\r\nb.ttf", "attachment; filename=a  b.ttf"},
      {"attachment; filename=x\r\nSet-Cookie: y", "attachment; filename=x  Set-Cookie: y"},
      {"  \tvalue\t ", "value"},
      {"\r\nvalue\r\n", "value"},
      {"\r\n", ""},
      {"a\tb", "a\tb"},  // a tab may stand inside a value
      {"a\x1b[31mb\x7f\x01\x1f.ttf", "a [31mb   .ttf"},
      {"\xc3\xa4\xe5\xad\x97.ttf", "\xc3\xa4\xe5\xad\x97.ttf"},  // UTF-8 stays as it is
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeHeaderValue(c.in), c.want) << c.in;
  // The explicit length is needed, as a view made from the plain literal would stop at the NUL.
  EXPECT_EQ(SanitizeHeaderValue(std::string_view("a\0b", 3)), "a b");
}

TEST(Headers, SetReplacesAndAddAppends) {
  Headers h;
  h.Add("access-control-allow-methods", "GET");
  h.Add("Access-Control-Allow-Methods", "OPTIONS");
  h.Set("content-type", "a");
  h.Set("Content-Type", "b");
  // Two Adds under different spellings keep both values in order, while the second Set replaces
  // the first.
  ASSERT_EQ(h.entries().size(), 3u);
  EXPECT_EQ(h.entries()[0], (Headers::Entry{"Access-Control-Allow-Methods", "GET"}));
  EXPECT_EQ(h.entries()[1], (Headers::Entry{"Access-Control-Allow-Methods", "OPTIONS"}));
  EXPECT_EQ(h.entries()[2], (Headers::Entry{"Content-Type", "b"}));
  EXPECT_EQ(*h.Get("CONTENT-TYPE"), "b");
  EXPECT_EQ(h.Get("Date"), nullptr);
}

TEST(ErrorResponse, IsPlainTextWithALineFeed) {
  const Response r = ErrorResponse("sign wrong");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "sign wrong\n");
  ASSERT_EQ(r.headers.entries().size(), 2u);
  EXPECT_EQ(*r.headers.Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(*r.headers.Get("X-Content-Type-Options"), "nosniff");
}

}  // namespace
}  // namespace fontloop::net
