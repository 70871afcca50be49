// One connection's bytes through the server's own read-and-route step, driven
// as the session loop drives it: each request is read with the server's
// limits, its target parsed, routed to stand-in handlers and framed, until
// the connection would end. Every answer is one framed response: a status
// line for the request's version, header values without control bytes, a
// head that a strict parser reads to its blank line and no further, a
// Content-Length equal to the body or chunked framing (or, for HTTP/1.0 only,
// the end of the connection), no body for HEAD. The connection ends without
// an answer only when the client's bytes ran out or the handler failed, and
// the only bytes written before an answer are "100 Continue" lines.
//
// The server's own error answers (400, 413, 431) close the connection.
//
// The answers do not depend on how the client's bytes are cut into reads:
// the same bytes a byte at a time give the same answers, for the event
// threads parse whatever has arrived.
//
// The first byte chooses how the rest is read. Below 0xFF the rest is sent
// as it is, that many bytes a read (0: all at once). With 0xFF the rest
// describes one well-formed request that the target writes itself, which
// must get its handler's answer. (Requests past the limits of a megabyte
// cost a hundred times a small one under the sanitizers and would crowd out
// everything else; the unit tests of the read-and-route step pin those.)
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/system/error_code.hpp>

#include "check.h"
#include "net/memory_peer.h"
#include "net/read_and_route.h"
#include "net/router.h"

namespace {

using fontloop::fuzz::Check;
namespace net = fontloop::net;
namespace http = boost::beast::http;
using boost::system::error_code;

constexpr std::time_t kNow = 1652400000;
constexpr std::size_t kBigBody = 3000;  // past what goes out with a Content-Length
constexpr std::uint8_t kBuiltRequest = 0xFF;  // the first byte that chooses a built request

struct StandIns {
  net::Router router;
  bool threw = false;
};

// /echo answers at once with what the handler saw, and puts the decoded
// path in a header; /big leaves work that gives a body too long for a
// Content-Length; /throw fails at once and /later fails in its work.
// Anything else is the router's own (301, 404).
void Install(StandIns& s) {
  s.router.Handle("/echo", [](const net::Request& r) {
    net::Response response;
    response.headers.Set("X-Echo", r.path);
    response.body = r.method + " " + r.path + "?" + r.raw_query;
    return response;
  });
  s.router.Handle("/big", [](const net::Request&) -> net::Answer {
    return net::SlowWork([](fontloop::Workers&) {
      net::Response response;
      response.body.assign(kBigBody, 'x');
      return response;
    });
  });
  s.router.Handle("/throw", [&s](const net::Request&) -> net::Answer {
    s.threw = true;
    throw std::runtime_error("stand-in failure");
  });
  s.router.Handle("/later", [&s](const net::Request&) -> net::Answer {
    return net::SlowWork([&s](fontloop::Workers&) -> net::Response {
      s.threw = true;
      throw std::runtime_error("stand-in failure in its work");
    });
  });
}

bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsCleanValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
}

// The head line by line: the status line for the request's version, then
// header lines with token names and clean values. Gives the status.
int CheckHeadLines(const net::ServedRequest& served) {
  const std::string& head = served.wire.head;
  const std::string_view version = served.request.version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  Check(head.starts_with(version), "status line of another version", {head});
  const std::size_t line_end = head.find("\r\n");
  Check(line_end != std::string::npos && line_end >= version.size() + 4, "status line cut", {head});
  const std::string_view status_line = std::string_view(head).substr(0, line_end);
  const std::string_view code = status_line.substr(version.size(), 3);
  Check(std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            status_line[version.size() + 3] == ' ' && status_line.size() > version.size() + 4,
        "status line malformed", {status_line});
  const int status = std::stoi(std::string(code));
  Check(status == served.response.status, "status line disagrees with the response", {status_line});

  int dates = 0;
  for (std::size_t at = line_end + 2; at < head.size() - 2;) {
    const std::size_t end = head.find("\r\n", at);
    const std::string_view line = std::string_view(head).substr(at, end - at);
    const std::size_t colon = line.find(": ");
    Check(colon != std::string_view::npos && colon > 0, "header line without a name", {line});
    const std::string_view name = line.substr(0, colon);
    Check(std::all_of(name.begin(), name.end(), IsTokenChar), "header name with a byte outside a token", {line});
    Check(IsCleanValue(line.substr(colon + 2)), "control byte in a header value", {line});
    if (name == "Date") ++dates;
    at = end + 2;
  }
  Check(head.ends_with("\r\n\r\n"), "head does not end with a blank line", {head});
  Check(dates == 1, "not exactly one Date", {head});
  return status;
}

// The head as a client reads it, and the body's framing against the body.
void CheckFraming(const net::ServedRequest& served) {
  const net::WireResponse& wire = served.wire;
  http::response_parser<http::empty_body> parser;
  parser.eager(false);
  error_code ec;
  const std::size_t used = parser.put(boost::asio::buffer(wire.head), ec);
  Check(!ec && parser.is_header_done() && used == wire.head.size(), "head not read to its end by a client",
        {wire.head, ec.message()});

  Check(wire.send_body == (served.request.method != "HEAD"), "body sent for HEAD or kept for another method",
        {served.request.method});
  const auto length = parser.content_length();
  if (wire.chunked) {
    Check(parser.chunked() && !length, "chunked framing not announced", {wire.head});
  } else if (length) {
    Check(!parser.chunked() && *length == served.response.body.size(), "Content-Length is not the body's",
          {wire.head});
  } else {
    Check(served.request.version == 10 && wire.close_after && !parser.keep_alive(),
          "body ended by closing outside HTTP/1.0 or without closing", {wire.head});
  }
  if (wire.close_after) Check(!parser.keep_alive(), "closing without saying so", {wire.head});
}

struct Exchange {
  std::optional<net::ServedRequest> served;
  std::size_t seen = 0;  // bytes of the client's that arrived while it was read
};

// One round of the session loop.
Exchange Next(net::MemoryPeer& stream, net::RequestBuffer& buffer, const net::Router& router) {
  const std::size_t before = stream.sent() - buffer.size();
  Exchange e;
  e.served = net::ReadAndRoute(stream, buffer, router, kNow);
  e.seen = stream.sent() - before;
  const std::string written = stream.TakeWritten();
  for (std::size_t at = 0; at < written.size(); at += net::kContinue.size()) {
    Check(std::string_view(written).substr(at, net::kContinue.size()) == net::kContinue,
          "written before the answer, and not 100 Continue", {written});
  }
  if (e.served) {
    const int status = CheckHeadLines(*e.served);
    CheckFraming(*e.served);
    if (status == 400 || status == 413 || status == 431) {
      Check(e.served->wire.close_after, "an error of the server's own that keeps the connection", {e.served->wire.head});
    }
  }
  return e;
}

// The answers of one connection, each as the client sees it.
std::vector<std::string> Answers(const std::string& input, std::size_t chunk) {
  StandIns s;
  Install(s);
  const std::size_t size = input.size();
  net::MemoryPeer stream(input, "", chunk == 0 ? size + 1 : chunk);
  net::RequestBuffer buffer;
  std::vector<std::string> answers;
  for (std::size_t round = 0; round <= size; ++round) {
    auto served = net::ReadAndRoute(stream, buffer, s.router, kNow);
    if (!served) break;
    answers.push_back(served->wire.head + (served->wire.send_body ? served->response.body : std::string()) +
                      (served->wire.close_after ? "[close]" : ""));
    if (served->wire.close_after) break;
  }
  return answers;
}

// However the client's bytes are cut into reads, the answers are the same:
// the event threads parse whatever has arrived.
void CheckReadsChangeNothing(const std::string& input, std::size_t chunk) {
  const std::size_t other = chunk == 1 ? 0 : 1;
  Check(Answers(input, chunk) == Answers(input, other), "the answers depend on how the bytes arrive");
}

void RawConnection(std::string input, std::size_t chunk) {
  CheckReadsChangeNothing(input, chunk);
  StandIns s;
  Install(s);
  const std::size_t size = input.size();
  net::MemoryPeer stream(std::move(input), "", chunk == 0 ? size + 1 : chunk);
  net::RequestBuffer buffer;
  // Every answer takes at least one byte of the client's.
  for (std::size_t round = 0; round <= size; ++round) {
    const Exchange e = Next(stream, buffer, s.router);
    if (!e.served) {
      Check(stream.exhausted() || s.threw, "connection ended unanswered with bytes still coming");
      return;
    }
    if (e.served->wire.close_after) return;
    s.threw = false;
  }
  Check(false, "more answers than bytes");
}

// A request the target writes itself: a method, a path to one of the stand-ins
// or elsewhere with a query, the version, padding header fields, and a body
// sent with a Content-Length or chunked.
struct Built {
  std::string bytes;
  std::string path;
};

Built BuildRequest(FuzzedDataProvider& in, bool& http10) {
  Built b;
  const char* methods[] = {"GET", "HEAD", "POST", "PUT"};
  const char* paths[] = {"/echo", "/big", "/throw", "/later", "/x/../echo", "/missing"};
  const std::string_view method = in.PickValueInArray(methods);
  b.path = in.PickValueInArray(paths);
  http10 = in.ConsumeBool();
  const bool chunked = !http10 && in.ConsumeBool();
  const bool expect = in.ConsumeBool();
  std::string query;
  for (char c : in.ConsumeRandomLengthString(64)) {
    if (IsTokenChar(c) || c == '=') query += c;
  }
  const std::size_t fields = in.ConsumeIntegralInRange(0, 8);
  const std::size_t field_size = in.ConsumeIntegralInRange(0, 512);
  const std::size_t body = in.ConsumeIntegralInRange(0, 4096);
  const std::size_t chunk_size = in.ConsumeIntegralInRange(1, 1024);

  std::string& r = b.bytes;
  r.append(method).append(" ").append(b.path).append("?").append(query);
  r.append(http10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  if (expect) r.append("Expect: 100-continue\r\n");
  if (body > 0) r.append(chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(body) + "\r\n");
  for (std::size_t i = 0; i < fields; ++i) r.append("X-Pad: ").append(field_size, 'p').append("\r\n");
  r.append("\r\n");
  if (chunked) {
    for (std::size_t left = body; left > 0;) {
      const std::size_t chunk = std::min(left, chunk_size);
      char size_line[24];
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk);
      r.append(size_line).append(chunk, 'b').append("\r\n");
      left -= chunk;
    }
    if (body > 0) r.append("0\r\n\r\n");
  } else {
    r.append(body, 'b');
  }
  return b;
}

void BuiltRequest(FuzzedDataProvider& in) {
  bool http10 = false;
  const Built b = BuildRequest(in, http10);
  StandIns s;
  Install(s);
  net::MemoryPeer stream(b.bytes);
  net::RequestBuffer buffer;
  const Exchange e = Next(stream, buffer, s.router);
  if (b.path == "/throw" || b.path == "/later") {
    Check(!e.served, "an answer after the handler failed");
    return;
  }
  const int expected = b.path == "/missing" ? 404 : b.path == "/x/../echo" ? 301 : 200;
  Check(e.served && e.served->response.status == expected, "well-formed request not answered by its handler",
        {b.bytes});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] == kBuiltRequest) {
    FuzzedDataProvider in(data + 1, size - 1);
    BuiltRequest(in);
  } else {
    RawConnection(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), data[0]);
  }
  return 0;
}
