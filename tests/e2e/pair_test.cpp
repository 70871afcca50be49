// Pairing over real TCP: what the pairing endpoints refuse, a key granted
// to a site and used from that site only, the pairing kept across a
// restart, and a grant asked by a program of another user.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "harness.h"
#include "base/hmac.h"

namespace fontloop::e2e {
namespace {
namespace fs = std::filesystem;

constexpr const char* kSite = "https://fonts.example";
const std::string kPort = std::to_string(kPorts[0]);
const std::string kOwnOrigin = "http://127.0.0.1:" + kPort;

// Callers must check the optional before reading it: the tests assert on it, and VersionStatus
// turns an empty one into 0.
std::optional<HttpResponse> Send(const std::string& raw) { return ParseResponse(Exchange(kPorts[0], raw)); }

// The Sec-Fetch headers make the request look like a browser opening a page. `origin` goes into
// the query unescaped, so pass text that is valid there.
std::string PairPage(const std::string& origin, const std::string& host = "127.0.0.1:" + kPort) {
  return "GET /pair?origin=" + origin + " HTTP/1.1\r\nHost: " + host +
         "\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\nConnection: close\r\n\r\n";
}

std::string TicketIn(const std::string& html) {
  const std::string tag = "data-ticket=\"";
  const std::size_t start = html.find(tag) + tag.size();
  return html.substr(start, html.find('"', start) - start);
}

// The grant as the pairing window posts it, with `drop` left out or `change` in place.
std::string Grant(const std::string& ticket, const std::string& drop = "", const std::string& change = "") {
  // The body names kSite whatever `change` says, so a test that replaces the Origin header still
  // asks for the same site.
  const std::string body = std::string("{\"origin\":\"") + kSite + "\",\"ticket\":\"" + ticket + "\"}";
  std::string raw = "POST /pair/grant HTTP/1.1\r\n";
  for (const std::string& line : {"Host: 127.0.0.1:" + kPort, "Origin: " + kOwnOrigin, std::string("Sec-Fetch-Site: same-origin"),
                                  std::string("X-Fontloop-Pair: 1"), std::string("Content-Type: application/json")}) {
    const std::string name = line.substr(0, line.find(':'));
    if (name == drop) continue;
    raw += (!change.empty() && change.starts_with(name + ":") ? change : line) + "\r\n";
  }
  // The length is taken from the finished body, so a grant with an altered ticket is still
  // well-formed HTTP and gets refused for its content.
  return raw + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string KeyIn(const std::string& body) {
  const std::string tag = "{\"key\":\"";
  // Takes the 32 hex digits after the tag. A body that begins otherwise gives an empty string,
  // which the caller's size check reports.
  return body.starts_with(tag) ? body.substr(tag.size(), 32) : "";
}

// /font/version signed with `key_hex`, from a page of `origin` (none: no Origin).
int VersionStatus(const std::string& key_hex, const char* origin) {
  SignKey key{};
  // Two hex digits make one byte: i = 1 reads characters 2 and 3, and "1f" becomes 31. The text
  // must hold two digits for each byte of the key, as std::stoi throws on an empty piece.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(std::stoi(key_hex.substr(2 * i, 2), nullptr, 16));
  // Each call signs the current time, because the service answers a stale one with "time wrong".
  const auto t = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The signed text is path, time and `r` joined with no separators: for t=1700000000 it is
  // "/font/version1700000000x". It must match the query's values exactly.
  const std::string query = "t=" + std::to_string(t) + "&r=x&s=" + SignSha256(key, "/font/version" + std::to_string(t) + "x").value();
  std::string raw = "GET /font/version?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (origin != nullptr) raw += std::string("Origin: ") + origin + "\r\n";
  const auto r = Send(raw + "Connection: close\r\n\r\n");
  // With no answer the status is 0, which fails a comparison with 200 or 500 instead of reading an
  // empty optional.
  return r ? r->status : 0;
}

class PairTest : public ::testing::Test {
 protected:
  // Declared before service_, so it is destroyed after it: the process object goes first, then its
  // folder.
  TempDir dir_;
  std::unique_ptr<ServiceProcess> service_;
  void Start() {
    // The old instance must go before the new one is built. Assignment alone would construct the
    // new one first, and it would find the folder's lock still held. Calling Start() again is
    // therefore a restart on the same files.
    service_.reset();
    service_ = std::make_unique<ServiceProcess>(dir_.path(), ServiceEnv(dir_.path() / "win", dir_.path() / "local"));
    ASSERT_TRUE(WaitForLock(dir_.path(), service_->pid())) << service_->Stderr();
    ASSERT_TRUE(WaitForPort(kPorts[0])) << service_->Stderr();
  }
  std::string NewTicket() {
    const auto page = Send(PairPage(kSite));
    // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(page && page->status == 200);
    return page ? TicketIn(page->body) : "";
  }
};

TEST_F(PairTest, TheEndpointsRefuseWhatDoesNotComeFromTheServicesOwnPage) {
  Start();
  const auto rebound = Send(PairPage(kSite, "rebound.attacker.example:" + kPort));
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
  EXPECT_EQ(rebound->body.find("data-ticket"), std::string::npos);
  // A trailing slash is enough to make it no plain origin.
  const auto bad = Send(PairPage("https://fonts.example/"));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);

  const std::string ticket = NewTicket();
  // Each case differs from a valid grant in one point, so the expected text shows which check
  // refused it. The made-up ticket keeps its length and changes the last character: a final '0'
  // becomes '1', anything else '0'.
  const struct {
    const char* what;
    std::string raw;
    const char* says;
  } refused[] = {
      {"a foreign Host", Grant(ticket, "", "Host: rebound.attacker.example:" + kPort), "only at http://127.0.0.1"},
      {"no custom header", Grant(ticket, "X-Fontloop-Pair"), "X-Fontloop-Pair: 1 is missing"},
      {"the site's own Origin", Grant(ticket, "", std::string("Origin: ") + kSite), "own pages"},
      {"no Origin", Grant(ticket, "Origin"), "own pages"},
      {"a cross-site fetch", Grant(ticket, "", "Sec-Fetch-Site: cross-site"), "own pages"},
      {"a made-up ticket", Grant(ticket.substr(0, ticket.size() - 1) + (ticket.back() == '0' ? "1" : "0")),
       "not one the service made"},
  };
  for (const auto& c : refused) {
    const auto r = Send(c.raw);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 403) << c.what;
    EXPECT_NE(r->body.find(c.says), std::string::npos) << c.what << ": " << r->body;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "pairings.txt"));

  // The ticket the refused requests carried still works, so a refusal does not use it up.
  const auto granted = Send(Grant(ticket));
  ASSERT_TRUE(granted);
  EXPECT_EQ(granted->status, 200) << granted->body;
  // The same bytes again: a ticket is good for one grant, and a spent one gets a different message
  // from an unknown one.
  const auto reused = Send(Grant(ticket));
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->status, 403);
  EXPECT_NE(reused->body.find("used already"), std::string::npos);
}

TEST_F(PairTest, ASitesKeyServesThatSiteAloneUntilRevokedAndOutlivesARestart) {
  Start();
  const auto granted = Send(Grant(NewTicket()));
  ASSERT_TRUE(granted && granted->status == 200);
  const std::string key = KeyIn(granted->body);
  // Checked here because VersionStatus cuts the key into digit pairs.
  ASSERT_EQ(key.size(), 32u) << granted->body;

  EXPECT_EQ(VersionStatus(key, kSite), 200);
  EXPECT_EQ(VersionStatus(key, "https://other.example"), 500);
  // The text "null" is sent as an Origin header; nullptr on the next line sends none. Neither
  // counts as the paired site.
  EXPECT_EQ(VersionStatus(key, "null"), 500);
  EXPECT_EQ(VersionStatus(key, nullptr), 500);
  // This key is not tied to an origin: it works with and without one.
  EXPECT_EQ(VersionStatus(kKeyHex, nullptr), 200);
  EXPECT_EQ(VersionStatus(kKeyHex, kSite), 200);

  Start();
  EXPECT_EQ(VersionStatus(key, kSite), 200);
  const std::string body = std::string("{\"origin\":\"") + kSite + "\"}";
  const auto revoked = Send("POST /pairings/revoke HTTP/1.1\r\nHost: localhost:" + kPort + "\r\nOrigin: http://localhost:" +
                            kPort + "\r\nX-Fontloop-Pair: 1\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body);
  ASSERT_TRUE(revoked);
  EXPECT_EQ(revoked->status, 200) << revoked->body;
  EXPECT_EQ(VersionStatus(key, kSite), 500);
  // The revocation has to survive a restart too, not just hold in the running process.
  Start();
  EXPECT_EQ(VersionStatus(key, kSite), 500);
}

// The grant as a program of another user sends it: refused, and the ticket
// is still good for the service's own user.
TEST_F(PairTest, AProgramOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a client as another user";
  ::chmod(dir_.path().c_str(), 0755);
  Start();
  const std::string ticket = NewTicket();
  // The request travels in a file, so the shell never has to quote its bytes. The folder's and
  // file's modes let the other user read it.
  const fs::path request = dir_.path() / "grant.http";
  {
    std::FILE* out = std::fopen(request.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string raw = Grant(ticket);
    std::fwrite(raw.data(), 1, raw.size(), out);
    std::fclose(out);
  }
  ::chmod(request.c_str(), 0644);
  // nobody's netcat-free client: bash's /dev/tcp, run under setpriv.
  const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups bash -c 'exec 3<>/dev/tcp/127.0.0.1/" +
                              kPort + "; cat \"$0\" >&3; cat <&3' " + request.string();
  // Bash gets the request's path as $0, the first argument after the -c script. The request asks
  // for the connection to close, which ends the last cat and so the read loop below.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_NE(pipe, nullptr);
  std::string answer;
  char chunk[4096];
  while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe.get())) answer.append(chunk, n);
  const auto r = ParseResponse(answer);
  ASSERT_TRUE(r) << answer;
  EXPECT_EQ(r->status, 403);
  EXPECT_NE(r->body.find("only a program of the user the service runs as"), std::string::npos) << r->body;
  EXPECT_FALSE(fs::exists(dir_.path() / "pairings.txt"));

  const auto own = Send(Grant(ticket));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200) << own->body;

  // The ping tells the other user's program that this service is not its
  // user's, and this user's that it is.
  const std::string ping = "setpriv --reuid=65534 --regid=65534 --clear-groups bash -c 'exec 3<>/dev/tcp/127.0.0.1/" +
                           kPort + "; printf \"GET /pair/ping HTTP/1.1\\r\\nHost: x\\r\\nConnection: close\\r\\n\\r\\n\" >&3; cat <&3'";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> other(::popen(ping.c_str(), "r"), ::pclose);
  ASSERT_NE(other, nullptr);
  std::string pinged;
  while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, other.get())) pinged.append(chunk, n);
  const auto theirs = ParseResponse(pinged);
  ASSERT_TRUE(theirs) << pinged;
  EXPECT_EQ(theirs->body, "\"fontloop-other-user\"");
  // The same request from the test's own user, so the differing answer comes from who connects,
  // not from what is sent.
  const auto ours = Send("GET /pair/ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->body, "\"fontloop\"");
}

}  // namespace
}  // namespace fontloop::e2e
