/*
 * Gives the end-to-end tests their platform-neutral helpers: waits that poll, a parser for HTTP
 * responses, and builders for requests and signed queries. The waits look, compare a steady clock
 * with a deadline and sleep a few milliseconds before looking again, so a change of the system
 * time does not disturb them. What they look at comes from ServiceProcess and Accepts, which each
 * platform implements for itself. The other helpers form a chain: SignedQuery makes a query for a
 * path, Get wraps a target into a request, Exchange sends it, and ParseResponse takes the reply
 * apart.
 */
#include "harness.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/hmac.h"

namespace fontloop::e2e {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ServiceProcess::Stdout() {
  // Moves what waits in the pipe into out_ first; the result is the output since the start, not
  // just the new part.
  Drain();
  return out_;
}

std::string ServiceProcess::Stderr() {
  Drain();
  return err_;
}

bool WaitForLock(const std::filesystem::path& dir, long pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The file must hold the decimal pid and nothing else, not even a newline. A file that does not
  // exist yet reads as empty and keeps the wait going.
  while (ReadFile(dir / "plop.lock") != std::to_string(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool WaitForStartupReport(ServiceProcess& service, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (service.Stderr().find("fontloop: serving ") == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string StdoutOnceItHolds(ServiceProcess& service, std::size_t bytes, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string out = service.Stdout();
  while (out.size() < bytes && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    out = service.Stdout();
  }
  // On a timeout this is the shorter output, so a caller's comparison shows what did arrive.
  return out;
}

namespace {

// Takes a plain function pointer, which a lambda without captures converts to. The first probe
// comes before the deadline check, so even a zero timeout probes once.
bool WaitUntil(bool (*done)(int), int port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done(port)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

bool WaitForPort(int port, std::chrono::milliseconds timeout) { return WaitUntil(Accepts, port, timeout); }

bool WaitForPortClosed(int port, std::chrono::milliseconds timeout) {
  return WaitUntil([](int p) { return !Accepts(p); }, port, timeout);
}

const std::string* HttpResponse::Header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return &v;
  return nullptr;
}

std::optional<HttpResponse> ParseResponse(const std::string& raw, std::size_t* consumed, bool head_only) {
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return std::nullopt;
  HttpResponse r;
  std::size_t pos = raw.find("\r\n");
  const std::string status_line = raw.substr(0, pos);
  r.version = status_line.substr(0, 8);
  // In "HTTP/1.1 200 OK" the version fills offsets 0 to 7 and the status the three digits from
  // offset 9.
  r.status = std::atoi(status_line.substr(9, 3).c_str());
  // `pos` stands on the CRLF before the next header line. The last header's CRLF is also the start
  // of the blank line, at `end`, so the loop stops there; without headers it never runs.
  while (pos < end) {
    const std::size_t next = raw.find("\r\n", pos + 2);
    const std::string line = raw.substr(pos + 2, next - pos - 2);
    const auto colon = line.find(": ");
    r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    pos = next;
  }
  std::size_t body_start = end + 4;
  if (head_only) {
    if (consumed) *consumed = body_start;
    return r;
  }
  // Chunked framing is looked for before Content-Length. Header compares names exactly, including
  // their case.
  if (const auto* te = r.Header("Transfer-Encoding"); te && *te == "chunked") {
    r.chunked = true;
    std::size_t p = body_start;
    for (;;) {
      const std::size_t eol = raw.find("\r\n", p);
      if (eol == std::string::npos) return std::nullopt;
      // Sizes are hexadecimal: "1a" means 26 bytes of data, then a CRLF, so `p` moves on by 28.
      const std::size_t size = std::stoul(raw.substr(p, eol - p), nullptr, 16);
      p = eol + 2;
      if (size == 0) {
        // Steps over the CRLF that ends the body, taking it that no trailer fields follow the zero
        // chunk.
        p += 2;
        break;
      }
      r.body += raw.substr(p, size);
      p += size + 2;
    }
    if (consumed) *consumed = p;
  } else if (const auto* cl = r.Header("Content-Length")) {
    const std::size_t size = std::stoul(*cl);
    r.body = raw.substr(body_start, size);
    if (consumed) *consumed = body_start + size;
  } else {
    // Without a stated length the body runs to the end of the connection, so `raw` must hold the
    // whole reply.
    r.body = raw.substr(body_start);
    if (consumed) *consumed = raw.size();
  }
  return r;
}

std::string SignedQuery(const std::string& path, std::int64_t t_offset) {
  SignKey key{};
  // Counts up from 0, giving the bytes that kKeyHex spells and ServiceEnv hands to the service.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  const std::int64_t t =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
      t_offset;
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  const std::string r = std::to_string(rng());
  // The signature covers path, t and r joined without separators, in this order; `t_offset` shifts
  // t by seconds before signing, so the signature still matches.
  return "t=" + std::to_string(t) + "&r=" + r + "&s=" + SignSha256(key, path + std::to_string(t) + r).value();
}

void ExpectClosed(Ending ending, Ending* report, std::chrono::seconds timeout, const std::string& raw) {
  // A caller that passes `report` judges the ending itself, and no failure is recorded here.
  if (report != nullptr) {
    *report = ending;
    return;
  }
  if (ending == Ending::kTimedOut) {
    ADD_FAILURE() << "the service did not close the connection: the read waited " << timeout.count()
                  << " s after the request " << raw.substr(0, raw.find('\r'));
  }
}

std::string PercentEncode(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char would be out of range for isalnum and for the kHex index.
  // The byte 0xC3 becomes "%C3".
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Get(const std::string& target, const std::string& method) {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

}  // namespace fontloop::e2e
