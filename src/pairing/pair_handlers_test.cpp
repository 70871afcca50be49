/*
 * Drives the pairing endpoints through a real router and registry, with the clock and the
 * connection's owner under the test's control. Fixture holds these, and its Send routes a request,
 * runs side work at once on the test's own thread and returns the response. PageLoad and Post
 * build requests that pass the header checks, so a test can change one field and know what caused
 * the refusal. A grant needs a ticket, which TicketFor reads from a served page, so a test loads
 * /pair before it posts to /pair/grant.
 */
#include "pairing/pair_handlers.h"

#include <gtest/gtest.h>

#include "base/limits.h"
#include "base/worker_pool.h"
#include "pairing/pair_pages.h"
#include "pairing/test_dir.h"

namespace fontloop {
namespace {

constexpr std::int64_t kStart = 1700000000;
// Must agree with the port written in kOwnOrigin and in the Host fields of PageLoad and Post, as
// the handlers compare those with the connection's local port.
constexpr std::uint16_t kPort = 31248;
constexpr const char* kSite = "https://fonts.example";
constexpr const char* kOwnOrigin = "http://127.0.0.1:31248";

SignKey ServiceKey() {
  SignKey key{};
  key.fill(9);
  return key;
}

// A service on a folder of its own, with a clock and a connection owner the
// test sets.
struct Fixture {
  // Declared before pairing, whose initializer takes a file path from it; members are built in the
  // order they are declared.
  TestDir dir;
  std::int64_t now = kStart;
  Result<bool> same_user = true;
  // The lambdas capture this, so setting now or same_user takes effect on the next request, and a
  // Fixture must stay where it was built.
  PairingService pairing{[this] { return now; }, PairingRegistry::Open(dir.File("pairings.txt"), ServiceKey()).value(),
                         [this](const ConnectionEnds& ends) -> Result<bool> {
                           EXPECT_EQ(ends.client_address, 0x7F000002u);
                           EXPECT_EQ(ends.client_port, 45678);
                           EXPECT_EQ(ends.server_address, 0x7F000001u);
                           EXPECT_EQ(ends.server_port, kPort);
                           return same_user;
                         }};
  net::Router router;
  Fixture() { AddPairingRoutes(router, pairing); }

  net::Response Send(net::Request request) {
    request.remote_port = 45678;
    request.local_port = kPort;
    request.remote_address = 0x7F000002;  // 127.0.0.2: a client may take any loopback address
    request.local_address = 0x7F000001;
    net::Answer answer = router.Route(request);
    // Pairing never takes the workers of the fonts: its work, for a request
    // that passed every check, runs on a thread of its own.
    EXPECT_FALSE(std::holds_alternative<net::SlowWork>(answer)) << request.path;
    worked = std::holds_alternative<net::SideWork>(answer);
    // The work runs before Send returns, so a grant or a revocation can be seen in the registry on
    // the test's next line.
    if (auto* work = std::get_if<net::SideWork>(&answer)) return work->run();
    return std::get<net::Response>(std::move(answer));
  }
  bool worked = false;  // whether the last request left work
};

net::Request PageLoad(std::string target, std::vector<std::pair<std::string, std::string>> extra = {}) {
  const std::size_t question = target.find('?');
  // "/pair?origin=x" gives the path "/pair" and the query "origin=x". Without a question mark
  // substr(0, npos) is the whole target, but npos + 1 would wrap to 0 and make the whole target
  // the query too, hence the test for npos.
  net::Request request{"GET", target.substr(0, question), question == std::string::npos ? "" : target.substr(question + 1), 11};
  request.fields = {{"Host", "127.0.0.1:31248"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Dest", "document"}};
  for (auto& field : extra) request.fields.push_back(std::move(field));
  return request;
}

net::Request Post(std::string path, std::string body) {
  net::Request request{"POST", std::move(path), "", 11};
  request.fields = {{"Host", "127.0.0.1:31248"}, {"Origin", kOwnOrigin}, {"Sec-Fetch-Site", "same-origin"},
                    {"X-Fontloop-Pair", "1"}, {"Content-Type", "application/json"}};
  request.body = std::move(body);
  return request;
}

// Returns the first such attribute's value as written in the HTML, without undoing escapes. The
// attribute must be present: otherwise the npos from find wraps round and unrelated text comes
// back.
std::string Attribute(const std::string& html, const std::string& name) {
  const std::size_t start = html.find(name + "=\"") + name.size() + 2;
  return html.substr(start, html.find('"', start) - start);
}

// Pastes its arguments in unescaped, so they must hold no quote or backslash.
std::string GrantBody(const std::string& origin, const std::string& ticket) {
  return "{\"origin\":\"" + origin + "\",\"ticket\":\"" + ticket + "\"}";
}

// Loading the page pairs nothing; the ticket is made for this origin and at the fixture's current
// time.
std::string TicketFor(Fixture& f, const std::string& origin) {
  const net::Response page = f.Send(PageLoad("/pair?origin=" + origin));
  EXPECT_EQ(page.status, 200) << page.body;
  return Attribute(page.body, "data-ticket");
}

// Drops every field with exactly this name before adding the new value, so that no old one is
// found first; a null value just removes the field.
void Replace(std::vector<std::pair<std::string, std::string>>& fields, const std::string& name, const char* value) {
  std::erase_if(fields, [&](const auto& field) { return field.first == name; });
  if (value != nullptr) fields.emplace_back(name, value);
}

TEST(PairingEndpoints, AnswerOnlyUnderTheServicesOwnNames) {
  Fixture f;
  // A valid ticket leaves the Host as the only reason to refuse the grant.
  const std::string ticket = TicketFor(f, kSite);
  const net::Request requests[] = {PageLoad(std::string("/pair?origin=") + kSite), PageLoad("/pairings"),
                                   Post("/pair/grant", GrantBody(kSite, ticket)),
                                   Post("/pairings/revoke", "{\"origin\":\"https://x.example\"}")};
  for (const char* host : std::initializer_list<const char*>{"rebound.attacker.example:31248", "rebound.attacker.example", "127.0.0.1:31249",
                           "127.0.0.1.nip.example:31248", "[::1]:31248", "", nullptr}) {
    for (net::Request request : requests) {
      Replace(request.fields, "Host", host);
      const net::Response r = f.Send(request);
      EXPECT_EQ(r.status, 403) << request.path << " Host " << (host ? host : "(none)");
      EXPECT_NE(r.body.find("only at http://127.0.0.1"), std::string::npos) << request.path;
    }
  }
  for (const char* host : {"127.0.0.1:31248", "localhost:31248", "LocalHost:31248", "127.0.0.1", "localhost"}) {
    net::Request request = PageLoad(std::string("/pair?origin=") + kSite);
    Replace(request.fields, "Host", host);
    EXPECT_EQ(f.Send(request).status, 200) << host;
  }
  EXPECT_TRUE(f.pairing.registry->Origins().empty());
}

TEST(PairPage, CarriesTheOriginATicketAndTheHeadersThatKeepItApart) {
  Fixture f;
  // A two-part public suffix and a port of its own: the page must stress example.co.uk, not co.uk,
  // and show the port apart.
  const net::Response r = f.Send(PageLoad("/pair?origin=https://www.example.co.uk:8443"));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(Attribute(r.body, "data-origin"), "https://www.example.co.uk:8443");
  EXPECT_TRUE(CheckTicket(f.pairing.registry->ticket_key(), "https://www.example.co.uk:8443",
                          Attribute(r.body, "data-ticket"), kStart));
  EXPECT_NE(r.body.find("www.<b>example.co.uk</b></span><span class=\"port\">:8443</span></strong>asks to use the fonts "
                        "installed on this computer: their names, the folders they are in (which may show your user "
                        "name), and the font files."),
            std::string::npos);
  // It names the program that asks, in the window's title and on the page.
  EXPECT_NE(r.body.find("<title>fontloop: allow a site to use your fonts?</title>"), std::string::npos);
  EXPECT_NE(r.body.find("<p class=\"program\">fontloop, the program that serves this computer's fonts"),
            std::string::npos);
  EXPECT_EQ(*r.headers.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(*r.headers.Get("X-Frame-Options"), "DENY");
  EXPECT_EQ(*r.headers.Get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(*r.headers.Get("Cross-Origin-Resource-Policy"), "same-origin");
  EXPECT_EQ(*r.headers.Get("Cache-Control"), "no-store");
  EXPECT_EQ(*r.headers.Get("Referrer-Policy"), "no-referrer");
  // A Cross-Origin-Opener-Policy of same-origin would cut the window off from the page that opened
  // it.
  EXPECT_EQ(r.headers.Get("Cross-Origin-Opener-Policy"), nullptr);
  EXPECT_EQ(r.headers.Get("Access-Control-Allow-Origin"), nullptr);

  // The policy allows exactly the page's own script and style, by hash.
  const auto hash = [](std::string_view text) {
    std::string source = "'sha256-";
    const Digest d = Sha256(text).value();
    static constexpr char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < d.size(); i += 3) {
      const unsigned n = (d[i] << 16) | ((i + 1 < d.size() ? d[i + 1] : 0) << 8) | (i + 2 < d.size() ? d[i + 2] : 0);
      source += {k[(n >> 18) & 63], k[(n >> 12) & 63], i + 1 < d.size() ? k[(n >> 6) & 63] : '=',
                 i + 2 < d.size() ? k[n & 63] : '='};
    }
    return source + "'";
  };
  // Browsers hash exactly the text between the tags, so one stray newline there would change the
  // hash and block the script or style.
  const auto between = [&](const std::string& open, const std::string& close) {
    const std::size_t start = r.body.find(open) + open.size();
    return r.body.substr(start, r.body.find(close, start) - start);
  };
  EXPECT_EQ(*r.headers.Get("Content-Security-Policy"),
            "default-src 'none'; style-src " + hash(between("<style>", "</style>")) + "; script-src " +
                hash(between("<script>", "</script>")) +
                "; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
  EXPECT_EQ(between("<script>", "</script>"), kPairJs);
}

TEST(PairPage, RefusesAFrameAFetchAndAnOriginNoBrowserSends) {
  Fixture f;
  const std::string target = std::string("/pair?origin=") + kSite;
  EXPECT_EQ(f.Send(PageLoad(target, {})).status, 200);
  // One field changes at a time while the other keeps its navigation value, so either alone must
  // be enough to refuse.
  for (const auto& [name, value] : std::vector<std::pair<std::string, const char*>>{
           {"Sec-Fetch-Dest", "iframe"}, {"Sec-Fetch-Dest", "embed"}, {"Sec-Fetch-Mode", "cors"},
           {"Sec-Fetch-Mode", "no-cors"}}) {
    net::Request request = PageLoad(target);
    Replace(request.fields, name, value);
    EXPECT_EQ(f.Send(request).status, 403) << name << ": " << value;
  }
  net::Request plain = PageLoad(target);
  plain.fields = {{"Host", "localhost:31248"}};  // a client that sends no Sec-Fetch fields
  EXPECT_EQ(f.Send(plain).status, 200);
  net::Request post = PageLoad(target);
  post.method = "POST";
  EXPECT_EQ(f.Send(post).status, 405);

  // An empty origin, capitals, a trailing slash, plain http, a percent-encoded default port, and
  // the null that browsers send for an opaque origin.
  for (const char* origin : {"", "https://EXAMPLE.com", "https://example.com/", "http://example.com",
                             "https%3A%2F%2Fexample.com%3A443", "null"}) {
    const net::Response r = f.Send(PageLoad(std::string("/pair?origin=") + origin));
    EXPECT_EQ(r.status, 400) << origin;
    EXPECT_NE(r.body.find("is refused: "), std::string::npos) << origin;
    // A refusal page has neither a script nor a policy that would let one run.
    EXPECT_EQ(r.body.find("<script"), std::string::npos) << origin;
    EXPECT_NE(r.headers.Get("Content-Security-Policy")->find("script-src 'none'"), std::string::npos);
  }
  // A refused origin of a megabyte of quotes, which the page escapes to six
  // bytes each, is shown by its start only.
  const net::Response long_origin = f.Send(PageLoad("/pair?origin=" + std::string(1 << 20, '"')));
  EXPECT_EQ(long_origin.status, 400);
  EXPECT_NE(long_origin.body.find("is refused: "), std::string::npos);
  // Six bytes for each of at most kMaxOriginLength quotes stay under the factor of 8; the rest of
  // it and the 4096 leave room for the page around them.
  EXPECT_LT(long_origin.body.size(), 8 * limits::kMaxOriginLength + 4096);
}

TEST(PairGrant, GivesTheOriginsKeyToTheServicesOwnPageOfItsOwnUserOnce) {
  Fixture f;
  std::string ticket = TicketFor(f, kSite);
  const net::Request good = Post("/pair/grant", GrantBody(kSite, ticket));
  const auto with = [&](const std::string& name, const char* value) {
    net::Request request = good;
    Replace(request.fields, name, value);
    return request;
  };
  net::Request as_get = good;
  as_get.method = "GET";
  // The text in says shows which check refused the row, since many rows share the status 403.
  const struct {
    const char* what;
    net::Request request;
    int status;
    const char* says;
  } refused[] = {
      {"no custom header", with("X-Fontloop-Pair", nullptr), 403, "X-Fontloop-Pair: 1 is missing"},
      {"custom header 0", with("X-Fontloop-Pair", "0"), 403, "X-Fontloop-Pair: 1 is missing"},
      {"the site's Origin", with("Origin", kSite), 403, "own pages"},
      {"Origin of another port", with("Origin", "http://127.0.0.1:31249"), 403, "own pages"},
      {"Origin null", with("Origin", "null"), 403, "own pages"},
      {"no Origin", with("Origin", nullptr), 403, "own pages"},
      {"cross-site fetch", with("Sec-Fetch-Site", "cross-site"), 403, "own pages"},
      {"same-site fetch", with("Sec-Fetch-Site", "same-site"), 403, "own pages"},
      {"GET", as_get, 405, "method"},
      {"no JSON", Post("/pair/grant", "origin=x"), 400, "not a JSON object"},
      {"no ticket", Post("/pair/grant", "{\"origin\":\"https://fonts.example\"}"), 403, "not one the service made"},
      {"another site's ticket", Post("/pair/grant", GrantBody("https://other.example", ticket)), 403, "for this site"},
      {"a bad origin", Post("/pair/grant", GrantBody("https://fonts.example/", ticket)), 400, "path"},
  };
  for (const auto& c : refused) {
    const net::Response r = f.Send(c.request);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_NE(r.body.find(c.says), std::string::npos) << c.what << ": " << r.body;
    EXPECT_EQ(r.headers.Get("Access-Control-Allow-Origin"), nullptr) << c.what;
    // No refused row reaches the registry's Grant, so the ticket is still unspent when it is
    // granted below.
    EXPECT_FALSE(f.worked) << c.what << ": refused at once";
  }

  // Another user's request is refused at once too: it leaves no work.
  f.same_user = false;
  EXPECT_EQ(f.Send(good).status, 403) << "another user";
  EXPECT_FALSE(f.worked);
  f.same_user = Fail(ErrorKind::kNotFound, "the connection's owner cannot be found");
  EXPECT_EQ(f.Send(good).status, 403) << "an owner not found";
  EXPECT_FALSE(f.worked);
  EXPECT_TRUE(f.pairing.registry->Origins().empty());

  f.same_user = true;
  // Either of the service's own names will do as Origin, though the ticket came from a page loaded
  // under 127.0.0.1.
  const net::Response granted = f.Send(with("Origin", "http://localhost:31248"));
  ASSERT_EQ(granted.status, 200) << granted.body;
  // The frame {"key":""} is 10 characters, so a body of 42 means a key of 32.
  EXPECT_EQ(granted.body.size(), std::string("{\"key\":\"\"}").size() + 32);
  EXPECT_EQ(*granted.headers.Get("Cache-Control"), "no-store");
  EXPECT_EQ(granted.headers.Get("Access-Control-Allow-Origin"), nullptr);
  EXPECT_NE(f.pairing.registry->KeyOf(kSite), nullptr);

  // The clock has not moved, so this 403 comes from the ticket having been spent.
  const net::Response reused = f.Send(good);
  EXPECT_EQ(reused.status, 403);
  EXPECT_NE(reused.body.find("used already"), std::string::npos);

  // A new, unspent ticket, so that expiry is the only reason left to refuse it.
  ticket = TicketFor(f, kSite);
  f.now += limits::kTicketSeconds + 1;
  const net::Response expired = f.Send(Post("/pair/grant", GrantBody(kSite, ticket)));
  EXPECT_EQ(expired.status, 403);
  EXPECT_NE(expired.body.find("expired"), std::string::npos);
}

TEST(Pairings, ListsThePairedSitesToTheirUserAndRevokes) {
  Fixture f;
  ASSERT_EQ(f.Send(Post("/pair/grant", GrantBody(kSite, TicketFor(f, kSite)))).status, 200);
  net::Response list = f.Send(PageLoad("/pairings"));
  ASSERT_EQ(list.status, 200);
  EXPECT_NE(list.body.find("data-origin=\"https://fonts.example\">Revoke</button>"), std::string::npos);
  EXPECT_NE(list.headers.Get("Content-Security-Policy")->find("frame-ancestors 'none'"), std::string::npos);

  f.same_user = false;
  EXPECT_EQ(f.Send(PageLoad("/pairings")).status, 403);
  const std::string revoke = std::string("{\"origin\":\"") + kSite + "\"}";
  EXPECT_EQ(f.Send(Post("/pairings/revoke", revoke)).status, 403);
  f.same_user = true;
  net::Request foreign = Post("/pairings/revoke", revoke);
  Replace(foreign.fields, "Origin", "https://evil.example");
  EXPECT_EQ(f.Send(foreign).status, 403);
  EXPECT_NE(f.pairing.registry->KeyOf(kSite), nullptr);

  EXPECT_EQ(f.Send(Post("/pairings/revoke", revoke)).status, 200);
  EXPECT_EQ(f.pairing.registry->KeyOf(kSite), nullptr);
  // Loaded again because list still holds the page as it was before the revocation.
  list = f.Send(PageLoad("/pairings"));
  EXPECT_NE(list.body.find("<p id=\"none\">No site is paired.</p>"), std::string::npos);
}

TEST(PairPing, TellsAnyPageWhereTheServiceIs) {
  Fixture f;
  // A foreign Host, which the other endpoints refuse, must not matter here.
  net::Request request{"GET", "/pair/ping", "", 11, {{"Host", "anything.example"}, {"Origin", kSite}}};
  const net::Response r = f.Send(request);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "\"fontloop\"");
  EXPECT_EQ(*r.headers.Get("Access-Control-Allow-Origin"), "*");
  // A connection known to be another user's is told so; one whose owner
  // cannot be told hears what it always did.
  f.same_user = false;
  EXPECT_EQ(f.Send(request).body, "\"fontloop-other-user\"");
  f.same_user = Fail(ErrorKind::kNotFound, "the connection's owner cannot be found");
  EXPECT_EQ(f.Send(request).body, "\"fontloop\"");
}

TEST(PairingOff, EveryPairingEndpointSaysSo) {
  Fixture f;
  // The handlers read the registry at each request, so resetting it after the routes were added
  // takes effect.
  f.pairing.registry.reset();
  EXPECT_EQ(f.Send(PageLoad(std::string("/pair?origin=") + kSite)).status, 503);
  EXPECT_EQ(f.Send(PageLoad("/pairings")).status, 503);
  // This body lacks an origin and would be a 400; the 503 shows that the registry is looked at
  // before the body.
  EXPECT_EQ(f.Send(Post("/pair/grant", "{}")).status, 503);
}

}  // namespace
}  // namespace fontloop
