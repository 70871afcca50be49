/*
 * Checks path cleaning, percent-decoding and the router's answers through their public functions,
 * with no server or socket. One table of paths serves two tests: it gives the cleaned form
 * directly, and it tells which paths the router must redirect. The router tests build a fresh
 * table of three handlers, pass in a request made in place, and read the answer as a finished
 * Response; an answer that held work instead would throw from std::get and fail the test.
 */
#include "net/router.h"

#include "base/limits.h"
#include "net/url.h"

#include <gtest/gtest.h>

namespace fontloop::net {
namespace {

struct CleanCase {
  const char* in;
  const char* want;
};
// A trailing slash survives only if the input itself ends in one: "/a/b/.." loses "b" and gives
// "/a", while "/a/b/../" gives "/a/". The root never gets a second slash, so "//" gives "/".
constexpr CleanCase kCleanCases[] = {
    {"/font/version", "/font/version"}, {"//font/version", "/font/version"}, {"/font//list", "/font/list"},
    {"/font/./list", "/font/list"},     {"/x/../font/file", "/font/file"},   {"/../font/list", "/font/list"},
    {"/font/list/", "/font/list/"},     {"/font/list//", "/font/list/"},     {"/", "/"},
    {"", "/"},                          {"/..", "/"},                        {"/font/.", "/font"},
    {"font/list", "/font/list"},        {"/a/b/..", "/a"},                   {"/a/b/../", "/a/"},
    {"/a/", "/a/"},                     {"/.", "/"},                         {"//", "/"},
};

TEST(CleanUrlPath, Table) {
  for (const auto& c : kCleanCases) EXPECT_EQ(CleanUrlPath(c.in), c.want) << c.in;
}

TEST(PercentDecode, Table) {
  EXPECT_EQ(PercentDecode("/font/%6Cist", false), "/font/list");
  EXPECT_EQ(PercentDecode("/a+b%2Fc", false), "/a+b/c");
  EXPECT_EQ(PercentDecode("a+b%2B%41", true), "a b+A");
  // In "%%41" the first "%" is followed by "%4", which is not two hex digits, so the whole text is
  // refused though "%41" alone would decode.
  for (const char* bad : {"/%", "/%4", "/%zz", "/%4g", "%%41"}) {
    EXPECT_EQ(PercentDecode(bad, false), std::nullopt) << bad;
    EXPECT_EQ(PercentDecode(bad, true), std::nullopt) << bad;
  }
}

// The router's own answers, and these handlers', come at once.
Response Answered(const Router& router, const Request& request) { return std::get<Response>(router.Route(request)); }

Router MakeRouter() {
  Router router;
  // The lambda copies only the pointer; it stays valid after the loop because it points to a
  // string literal.
  for (const char* path : {"/font/list", "/font/file", "/font/version"})
    router.Handle(path, [path](const Request& r) {
      Response resp;
      resp.body = std::string(path) + " " + r.method;
      return resp;
    });
  return router;
}

TEST(Router, EveryMethodReachesTheHandler) {
  const Router router = MakeRouter();
  for (const char* method : {"GET", "POST", "OPTIONS", "HEAD", "PUT", "DELETE", "BREW"}) {
    const Response r = Answered(router, {method, "/font/version", "t=1", 11});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, std::string("/font/version ") + method);
  }
}

// The router tells a clean path apart without cleaning it.
TEST(Router, RedirectsExactlyThePathsThatAreNotClean) {
  const Router router = MakeRouter();
  for (const auto& c : kCleanCases) {
    const Response r = Answered(router, {"GET", c.in, "", 11});
    // Comparing two bools checks both directions: an unclean path must redirect, and a clean one
    // must not. The empty path counts as unclean, since it becomes "/".
    EXPECT_EQ(r.status == 301, std::string_view(c.in) != c.want) << c.in;
  }
}

TEST(Router, UnknownPathsGet404) {
  const Router router = MakeRouter();
  // "/font/list/" is already clean, so it gets 404 and no redirect to "/font/list".
  for (const char* path : {"/font/list/", "/Font/List", "/FONT/VERSION", "/", "/font", "/font/versions"}) {
    const Response r = Answered(router, {"GET", path, "", 11});
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body, "404 page not found\n");
    EXPECT_EQ(*r.headers.Get("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(*r.headers.Get("X-Content-Type-Options"), "nosniff");
  }
}

TEST(Router, UncleanPathsAreRedirectedWithTheQuery) {
  const Router router = MakeRouter();
  const Response r = Answered(router, {"GET", "//font/version", "t=1&r=2;s=3", 11});
  EXPECT_EQ(r.status, 301);
  EXPECT_EQ(*r.headers.Get("Location"), "/font/version?t=1&r=2;s=3");
  EXPECT_EQ(*Answered(router, {"GET", "/a/../font//list/", "", 11}).headers.Get("Location"), "/font/list/");
  // Bytes that cannot stand in a URL path are escaped in the Location.
  EXPECT_EQ(*Answered(router, {"POST", "//a b\r\n", "", 11}).headers.Get("Location"), "/a%20b%0D%0A");
}

// A redirect repeats what it was asked, escaped: past a few KiB it is
// refused instead, so no client is handed back a megabyte grown threefold.
TEST(Router, ARedirectLongerThanAnyAPageUsesIsRefused) {
  const Router router = MakeRouter();
  // Cleaned, this is about a third of the bound and passes the check made before escaping; each
  // byte then becomes three ("%80"), so the check on the finished Location must refuse it. With a
  // bound of 3000, 1001 bytes would grow to 3003.
  const std::string long_path = "/./" + std::string(limits::kMostEchoBytes / 3 + 1, '\x80');
  struct Case {
    const char* what;
    Request request;
    int status;
  } cases[] = {
      {"a path that escapes past the bound", {"GET", long_path, "", 11}, 414},
      {"a query past the bound", {"GET", "//font/version", std::string(limits::kMostEchoBytes, 'q'), 11}, 414},
      {"a path of a megabyte", {"GET", "/./" + std::string(1 << 20, '\x80'), "", 11}, 414},
      {"a redirect within the bound", {"GET", "//font/version", std::string(1000, 'q'), 11}, 301},
  };
  for (const auto& c : cases) {
    const Response r = Answered(router, c.request);
    EXPECT_EQ(r.status, c.status) << c.what;
    // A 414 carries no Location, hence the test before reading its size; the extra 100 leaves room
    // for the short fixed body.
    EXPECT_LE(r.body.size() + (r.headers.Get("Location") ? r.headers.Get("Location")->size() : 0),
              limits::kMostEchoBytes + 100)
        << c.what;
  }
}

}  // namespace
}  // namespace fontloop::net
