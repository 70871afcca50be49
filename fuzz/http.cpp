// Clients' bytes through the server's own connections: each client is one
// end of a socket pair whose other end a real Connection serves, on an event
// loop this target runs itself, with a real router over stand-in handlers, a
// worker and a memory budget and connection limit small enough that shedding
// and eviction happen within one input. The input opens clients, sends them
// bytes in pieces it cuts, reads (or does not read) their answers, ends their
// sending side or closes them.
//
// Every answer a client gets is one framed HTTP/1.1 (or 1.0) response: a
// status line, header lines with token names and clean values, exactly one
// Date, a head a strict client reads to its blank line, a body framed by its
// Content-Length, chunked or (HTTP/1.0 only) by the close; after an answer
// that closes, nothing. The server's own refusals (400, 413, 431, 503) close.
// "100 Continue" comes only before an answer. Only a client that does not read
// at once (or closed) ever sees an answer cut short.
//
// A client either sends bytes as they come (no HEAD, whose answer a client
// reads differently) or requests the target writes itself, each tagged, which
// get their answers in order: the handler's, or a 503 that ends the
// connection, or (when the connection may have been evicted, the handler
// failed, or the request was cut off) none.
//
// When every client has gone: every connection has ended, the waiting list
// counts no byte, and nothing is left on the event loop.
//
// One input in eight instead sends one client's bytes twice, to two
// services: whole, and in the pieces the input cuts. The answers are the
// same, but for their Date and any "100 Continue".
#include <fuzzer/FuzzedDataProvider.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/error_code.hpp>

#include "base/limits.h"
#include "base/native_handle.h"
#include "base/worker_pool.h"
#include "check.h"
#include "net/connection.h"
#include "net/read_and_route.h"
#include "net/request_memory.h"
#include "net/router.h"
#include "net/server_state.h"

namespace {

using fontloop::fuzz::Check;
namespace net = fontloop::net;
namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

constexpr std::size_t kBigBody = 3000;  // past what goes out with a Content-Length
constexpr std::size_t kMostOps = 48;
constexpr std::size_t kMostClients = 8;
constexpr std::size_t kMostPieces = 12;
// Raw bytes a step sends: few enough that their answers (some sixty of the
// shortest requests) fit in what the system buffers for a socket, so that
// a client that reads after each step never leaves its connection waiting
// to write.
constexpr std::size_t kMostRawBytes = 1024;
constexpr std::size_t kOversizedField = 70000;  // past the 64 KiB a field may hold

// /echo answers at once with what the handler saw, and puts the path in a
// header; /big leaves work that gives a body too long for a Content-Length;
// /throw fails at once and /later fails in its work. Anything else is the
// router's own (301, 404).
struct StandIns {
  net::Router router;
  std::size_t work_made = 0;  // on the event loop's thread

  StandIns() {
    router.Handle("/echo", [](const net::Request& r) {
      net::Response response;
      response.headers.Set("X-Echo", r.path);
      response.body = r.method + " " + r.path + "?" + r.raw_query;
      return response;
    });
    router.Handle("/big", [this](const net::Request&) -> net::Answer {
      ++work_made;
      return net::SlowWork([](fontloop::Workers&) {
        net::Response response;
        response.body.assign(kBigBody, 'x');
        return response;
      });
    });
    router.Handle("/throw", [](const net::Request&) -> net::Answer { throw std::runtime_error("stand-in failure"); });
    router.Handle("/later", [this](const net::Request&) -> net::Answer {
      ++work_made;
      return net::SlowWork([](fontloop::Workers&) -> net::Response {
        throw std::runtime_error("stand-in failure in its work");
      });
    });
  }
};

// What the server's connections share, with one event loop run by this
// thread and one worker.
struct Service {
  explicit Service(std::size_t budget, std::size_t max_connections)
      : waiting(budget), max_connections(max_connections) {}

  // Runs every handler that is ready, and waits for the work on the workers
  // to come back, until nothing is left to do but wait for a client.
  void Settle() {
    for (;;) {
      RunReady();
      const std::size_t made = stand_ins.work_made;
      // The one worker runs its tasks in turn: this one's post comes after
      // that of every task before it.
      bool back = false;
      pool.Post([this, &back]() noexcept { asio::post(io, [&back] { back = true; }); });
      while (!back) io.run_one();
      RunReady();
      if (stand_ins.work_made == made) return;
    }
  }

  void RunReady() {
    for (int quiet = 0; quiet < 2;) quiet = io.poll() > 0 ? 0 : quiet + 1;
  }

  // A new connection, served as the server serves one it accepted; gives the
  // client's end, or none when the system has no socket pair to give.
  fontloop::NativeHandle Connect() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return {};
    fontloop::NativeHandle client(ends[0]);
    fontloop::NativeHandle served(ends[1]);
    asio::ip::tcp::socket socket(io);
    error_code ec;
    socket.assign(asio::ip::tcp::v4(), ends[1], ec);
    if (ec) return {};
    (void)served.release();  // the socket owns it now
    net::ServeConnection(std::move(socket), shared, max_connections);
    return client;
  }

  StandIns stand_ins;
  net::WaitingConnections waiting;
  net::RequestBlocks blocks{fontloop::limits::kKeptRequestBlocks};
  std::atomic<std::size_t> connections = 0;
  const std::size_t max_connections;
  // Declared after what its connections use, which outlives them.
  asio::io_context io{1};
  // Declared after the loop their tasks post to.
  fontloop::WorkerPool pool{1};
  fontloop::WorkerPool side{1};
  net::Shared shared{stand_ins.router, pool, side, waiting, blocks, connections};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard{asio::make_work_guard(io)};
};

// A request the target writes, and what its answer must be.
struct Sent {
  std::string method;
  std::string path;
  std::string query;
  bool http10 = false;
  bool keep_alive_asked = false;  // HTTP/1.0 with "Connection: keep-alive"
  bool expects_continue = false;  // "Expect: 100-continue" with a body
  bool oversized = false;         // a field past what a head may hold
  bool whole = false;             // every byte of it went out
};

struct Client {
  fontloop::NativeHandle fd;
  int socket() const { return static_cast<int>(fd.get()); }
  bool built = false;  // sends written requests, not raw bytes
  bool eager = false;  // reads everything after each step
  bool shut = false;   // its sending side ended
  bool closed = false;  // it closed without reading to the end
  bool ended = false;   // the server ended the stream
  std::string received;
  std::vector<Sent> requests;
};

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

// Reads what has arrived for `c`; the bytes read.
std::size_t ReadSome(Client& c, std::size_t most) {
  std::size_t total = 0;
  char bytes[16384];
  while (!c.closed && !c.ended && total < most) {
    const ssize_t n = ::recv(c.socket(), bytes, std::min(sizeof bytes, most - total), MSG_DONTWAIT);
    if (n > 0) {
      c.received.append(bytes, static_cast<std::size_t>(n));
      total += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) c.ended = true;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return total;
}

// Where the input cuts `size` bytes into pieces: the ends and the cuts.
std::vector<std::size_t> Cuts(FuzzedDataProvider& in, std::size_t size) {
  std::vector<std::size_t> cuts{0, size};
  const std::size_t pieces = in.ConsumeIntegralInRange<std::size_t>(1, kMostPieces);
  for (std::size_t i = 1; i < pieces; ++i) cuts.push_back(in.ConsumeIntegralInRange<std::size_t>(0, size));
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

// Sends `bytes` in the pieces `cuts` makes, the server running between
// them. A client whose server takes no more reads what waits for it, as a
// client that waits for its answer would; false when the bytes could not all
// go out (the server closed, or took nothing more).
bool Send(Service& s, Client& c, std::string_view bytes, const std::vector<std::size_t>& cuts) {
  if (c.closed || c.shut) return false;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    std::string_view piece = bytes.substr(cuts[i], cuts[i + 1] - cuts[i]);
    for (int stuck = 0; !piece.empty();) {
      const ssize_t n = ::send(c.socket(), piece.data(), piece.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        piece.remove_prefix(static_cast<std::size_t>(n));
        stuck = 0;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      s.Settle();
      if (ReadSome(c, SIZE_MAX) == 0 && ++stuck > 2) return false;
    }
    s.Settle();
  }
  return true;
}

// Raw bytes carry no HEAD: the client could not tell where its answer ends.
std::string WithoutHead(std::string bytes) {
  for (std::size_t at = bytes.find("HEAD"); at != std::string::npos; at = bytes.find("HEAD", at)) bytes[at + 3] = 'T';
  return bytes;
}

// One request the input describes: a method, a path to one of the stand-ins
// or elsewhere, a tag and a query, the version, padding fields (or one too
// large), and a body sent with a Content-Length or chunked.
std::string BuildRequest(FuzzedDataProvider& in, std::size_t tag, Sent& sent) {
  const char* methods[] = {"GET", "HEAD", "POST"};
  const char* paths[] = {"/echo", "/echo", "/big", "/throw", "/later", "/x/../echo", "/missing"};
  sent.method = in.PickValueInArray(methods);
  sent.path = in.PickValueInArray(paths);
  sent.http10 = in.ConsumeBool();
  sent.keep_alive_asked = sent.http10 && in.ConsumeBool();
  const bool chunked = !sent.http10 && in.ConsumeBool();
  const bool expect = in.ConsumeBool();
  sent.query = "n=" + std::to_string(tag);
  for (char c : in.ConsumeRandomLengthString(32)) {
    if (IsTokenChar(c) || c == '=') sent.query += c;
  }
  const std::size_t fields = in.ConsumeIntegralInRange(0, 8);
  const std::size_t field_size = in.ConsumeIntegralInRange(0, 512);
  sent.oversized = in.ConsumeIntegralInRange(0, 15) == 0;
  const std::size_t body = in.ConsumeIntegralInRange(0, 4096);
  const std::size_t chunk_size = in.ConsumeIntegralInRange(1, 1024);
  sent.expects_continue = expect && !sent.http10 && body > 0;

  std::string r = sent.method + " " + sent.path + "?" + sent.query;
  r.append(sent.http10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  if (sent.keep_alive_asked) r.append("Connection: keep-alive\r\n");
  if (expect) r.append("Expect: 100-continue\r\n");
  if (body > 0) r.append(chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(body) + "\r\n");
  for (std::size_t i = 0; i < fields; ++i) r.append("X-Pad: ").append(field_size, 'p').append("\r\n");
  if (sent.oversized) r.append("X-Large: ").append(kOversizedField, 'l').append("\r\n");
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
  return r;
}

// One answer as the client reads it.
struct Answer {
  std::string head;
  int status = 0;
  std::string body;
  bool keep_alive = false;
  std::size_t continues = 0;  // "100 Continue" lines before it
};

// The status line for `version` (0: either), then header lines with token
// names and clean values, one Date, a blank line.
void CheckHead(const std::string& head, int status, unsigned version) {
  const bool v10 = head.starts_with("HTTP/1.0 ");
  Check(v10 || head.starts_with("HTTP/1.1 "), "status line of no version", {head});
  if (version != 0) Check(v10 == (version == 10), "status line of another version", {head});
  const std::size_t line_end = head.find("\r\n");
  Check(line_end != std::string::npos && line_end > 13 && head[12] == ' ' &&
            head.substr(9, 3) == std::to_string(status),
        "status line malformed", {head});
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
}

// The server's own answers to a request it does not take.
bool IsRefusal(int status) { return status == 400 || status == 413 || status == 431 || status == 503; }

// Reads the next answer from `bytes` at `at`, moving `at` past it; none when
// the bytes end inside it (or before it). `head_only`: the answer to HEAD.
std::optional<Answer> ReadAnswer(std::string_view bytes, std::size_t& at, bool head_only, unsigned version) {
  Answer a;
  while (bytes.substr(at).starts_with(net::kContinue)) {
    at += net::kContinue.size();
    ++a.continues;
  }
  if (at == bytes.size()) return std::nullopt;
  const std::string_view rest = bytes.substr(at);
  http::response_parser<http::string_body> parser;
  parser.eager(false);
  parser.skip(head_only);
  error_code ec;
  std::size_t used = parser.put(asio::buffer(rest.data(), rest.size()), ec);
  if (ec == http::error::need_more) return std::nullopt;
  Check(!ec && parser.is_header_done(), "answer not read to its blank line by a client", {rest.substr(0, 512), ec.message()});
  a.head = std::string(rest.substr(0, used));
  a.status = parser.get().result_int();
  if (head_only && IsRefusal(a.status)) {
    // The server refuses a request it could not read as a whole without
    // looking at its method: the refusal has its body, and the close ends it.
    std::size_t again = at - a.continues * net::kContinue.size();
    auto whole = ReadAnswer(bytes, again, false, version);
    if (whole) at = again;
    return whole;
  }
  // A refusal speaks the server's own version: the request's may be unknown.
  CheckHead(a.head, a.status, IsRefusal(a.status) ? 0 : version);
  parser.eager(true);
  while (!parser.is_done() && used < rest.size()) {
    const std::size_t n = parser.put(asio::buffer(rest.data() + used, rest.size() - used), ec);
    used += n;
    if (ec == http::error::need_more) break;
    Check(!ec, "body framing broken", {a.head, ec.message()});
    if (n == 0) break;
  }
  if (!parser.is_done()) {
    if (parser.chunked() || parser.content_length()) return std::nullopt;
    // A body ended by the close, which only HTTP/1.0 may do.
    Check(a.head.starts_with("HTTP/1.0 ") && !parser.keep_alive(), "body ended by closing outside HTTP/1.0",
          {a.head});
    parser.put_eof(ec);
    Check(!ec, "body ended by closing where its length was known", {a.head, ec.message()});
    used = rest.size();
  }
  if (parser.content_length()) Check(!parser.chunked(), "Content-Length beside chunked", {a.head});
  a.body = parser.get().body();
  a.keep_alive = parser.keep_alive();
  if (IsRefusal(a.status)) {
    Check(!a.keep_alive, "an error of the server's own that keeps the connection", {a.head});
  }
  at += used;
  return a;
}

// What a client may see end short: an answer cut, requests unanswered.
bool MayBeCut(const Client& c) { return !c.eager || c.closed; }

void CheckRaw(const Client& c) {
  std::size_t at = 0;
  while (at < c.received.size()) {
    const auto a = ReadAnswer(c.received, at, false, 0);
    if (!a) {
      // Bytes of an answer the close cut short, or a lone "100 Continue".
      Check(at == c.received.size() || MayBeCut(c), "answer cut short for a client that reads",
            {c.received.substr(at, 512)});
      return;
    }
    if (!a->keep_alive) {
      Check(at == c.received.size(), "bytes after an answer that closes", {c.received.substr(at, 512)});
      return;
    }
  }
}

void CheckBuilt(const Client& c, bool evictions) {
  std::size_t at = 0;
  for (const Sent& r : c.requests) {
    const bool may_go_unanswered = !r.whole || r.path == "/throw" || r.path == "/later" || evictions || MayBeCut(c);
    const auto a = ReadAnswer(c.received, at, r.method == "HEAD", r.http10 ? 10 : 11);
    if (!a) {
      Check(may_go_unanswered, "request unanswered", {r.method, r.path, r.query, c.received.substr(at, 512)});
      return;
    }
    Check(a->continues == 0 || (a->continues == 1 && r.expects_continue), "100 Continue not asked for",
          {r.method, r.path});
    if (a->status == 503) {
      // Shed with the budget spent; the connection ends.
      Check(at == c.received.size(), "bytes after a 503", {c.received.substr(at, 512)});
      return;
    }
    if (!r.whole && a->status == 400) return;  // the client ended its side inside the request
    if (r.oversized) {
      Check(a->status == 431, "a field too large not refused", {a->head});
      Check(at == c.received.size(), "bytes after a 431", {c.received.substr(at, 512)});
      return;
    }
    Check(r.path != "/throw" && r.path != "/later", "an answer after the handler failed", {a->head});
    const int expected = r.path == "/missing" ? 404 : r.path == "/x/../echo" ? 301 : 200;
    Check(a->status == expected, "request not answered by its handler", {r.method, r.path, a->head});
    if (r.path == "/echo" && r.method != "HEAD") {
      Check(a->body == r.method + " /echo?" + r.query, "an answer to another request", {r.query, a->body});
    }
    if (r.method == "HEAD") Check(a->body.empty(), "a body for HEAD", {a->head});
    const bool keeps = !r.http10 || (r.keep_alive_asked && r.path != "/big");
    if (r.path != "/big" || !r.http10) Check(a->keep_alive == keeps, "keep-alive not as asked", {a->head});
    if (!a->keep_alive) break;
  }
  Check(at == c.received.size(), "bytes after the last answer", {c.received.substr(at, 512)});
}

// The client ends its side and reads to the end: its connection answers
// what it has and closes.
void ReadToEnd(Service& s, Client& c) {
  if (c.closed) return;
  ::shutdown(c.socket(), SHUT_WR);
  while (!c.ended) {
    s.Settle();
    Check(ReadSome(c, SIZE_MAX) > 0 || c.ended, "a connection that neither answers nor closes after its client ended");
  }
}

// Every client has gone: so has every connection, with all it held.
void CheckGone(Service& s) {
  s.Settle();
  Check(s.connections.load() == 0, "a connection outlived its client");
  Check(s.waiting.total() == 0, "the waiting list counts bytes of connections that are gone");
  s.guard.reset();
  s.io.restart();
  s.io.poll();
  Check(s.io.stopped(), "work left on the event loop");
}

void Run(FuzzedDataProvider& in) {
  const std::size_t budget = in.ConsumeIntegralInRange<std::size_t>(1024, 256 * 1024);
  const std::size_t max_connections = in.ConsumeIntegralInRange<std::size_t>(1, 4);
  Service s(budget, max_connections);
  std::vector<Client> clients;
  bool evictions = false;  // a connection may have been closed to make room
  std::size_t tag = 0;

  auto open = [&](bool built) -> Client* {
    if (clients.size() >= kMostClients) return nullptr;
    if (s.connections.load() >= max_connections) evictions = true;
    Client c;
    c.fd = s.Connect();
    if (!c.fd) return nullptr;
    c.built = built;
    c.eager = in.ConsumeBool();
    clients.push_back(std::move(c));
    s.Settle();
    return &clients.back();
  };
  // A client of the kind asked for, chosen by the input; a new one if none.
  auto pick = [&](bool built) -> Client* {
    std::vector<Client*> kind;
    for (Client& c : clients)
      if (c.built == built && !c.closed && !c.shut) kind.push_back(&c);
    if (kind.empty()) return open(built);
    return kind[in.ConsumeIntegralInRange<std::size_t>(0, kind.size() - 1)];
  };

  for (std::size_t op = 0; op < kMostOps && in.remaining_bytes() > 0; ++op) {
    switch (in.ConsumeIntegralInRange(0, 6)) {
      case 0:
        open(in.ConsumeBool());
        break;
      case 1:
        if (Client* c = pick(false)) {
          const std::string bytes = WithoutHead(in.ConsumeRandomLengthString(kMostRawBytes));
          Send(s, *c, bytes, Cuts(in, bytes.size()));
        }
        break;
      case 2:
      case 3:
        if (Client* c = pick(true)) {
          // One request or several pipelined, sent together.
          const std::size_t count = in.ConsumeIntegralInRange(1, 4);
          std::string bytes;
          const std::size_t first = c->requests.size();
          for (std::size_t i = 0; i < count; ++i) bytes += BuildRequest(in, tag++, c->requests.emplace_back());
          const bool whole = Send(s, *c, bytes, Cuts(in, bytes.size()));
          for (std::size_t i = first; i < c->requests.size(); ++i) c->requests[i].whole = whole;
        }
        break;
      case 4:
        if (!clients.empty()) {
          Client& c = clients[in.ConsumeIntegralInRange<std::size_t>(0, clients.size() - 1)];
          ReadSome(c, in.ConsumeIntegralInRange<std::size_t>(0, 65536));
        }
        break;
      case 5:
        if (!clients.empty()) {
          Client& c = clients[in.ConsumeIntegralInRange<std::size_t>(0, clients.size() - 1)];
          if (!c.closed) ::shutdown(c.socket(), SHUT_WR);
          c.shut = true;
        }
        break;
      case 6:
        if (!clients.empty()) {
          Client& c = clients[in.ConsumeIntegralInRange<std::size_t>(0, clients.size() - 1)];
          c.fd.reset();
          c.closed = true;
        }
        break;
    }
    s.Settle();
    for (Client& c : clients)
      if (c.eager) ReadSome(c, SIZE_MAX);
  }

  for (Client& c : clients) ReadToEnd(s, c);
  for (Client& c : clients) {
    c.fd.reset();
    if (c.built) {
      CheckBuilt(c, evictions);
    } else {
      CheckRaw(c);
    }
  }
  CheckGone(s);
}

// The bytes a single client gets for `bytes` sent in the pieces `cuts`
// makes, with what may differ from one run to the next (the time in Date,
// and "100 Continue", which only a body not yet arrived gets) taken out.
std::string AnswersTo(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  Service s(fontloop::limits::kArrivingBytes, 4);
  Client c;
  c.fd = s.Connect();
  if (!c.fd) return "";
  c.eager = true;
  Send(s, c, bytes, cuts);
  ReadToEnd(s, c);
  c.fd.reset();
  CheckGone(s);
  std::string out;
  for (std::size_t at = 0; at < c.received.size();) {
    if (std::string_view(c.received).substr(at).starts_with(net::kContinue)) {
      at += net::kContinue.size();
    } else if (std::string_view(c.received).substr(at).starts_with("\r\nDate: ")) {
      const std::size_t end = c.received.find("\r\n", at + 2);
      out += "\r\nDate: -";
      at = end == std::string::npos ? c.received.size() : end;
    } else {
      out += c.received[at++];
    }
  }
  return out;
}

// However the client's bytes are cut into reads, the answers are the same:
// the event threads parse whatever has arrived.
void CutsChangeNothing(FuzzedDataProvider& in) {
  const std::string bytes = WithoutHead(in.ConsumeRandomLengthString(4096));
  const std::string whole = AnswersTo(bytes, {0, bytes.size()});
  const std::string cut = AnswersTo(bytes, Cuts(in, bytes.size()));
  Check(whole == cut, "the answers depend on how the bytes arrive", {whole, cut});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeIntegralInRange(0, 7) == 0) {
    CutsChangeNothing(in);
  } else {
    Run(in);
  }
  return 0;
}
