#include "net/server.h"

#include "lib/listener.h"
#include "net/send_file.h"
#include "net/url.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <thread>

namespace fontloop::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Request Entity Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    default: return "Unknown";
  }
}

// A response the server itself gives for a request it could not read.
Response PlainResponse(int status, std::string_view text) {
  Response r;
  r.status = status;
  r.headers.Set("Content-Type", "text/plain; charset=utf-8");
  r.body.assign(text);
  return r;
}

// Splits a request target into the decoded path and the raw query. Takes the
// origin form ("/p?q") and the absolute form ("http://host/p?q").
bool ParseTarget(std::string_view target, Request& request) {
  if (!target.starts_with('/')) {
    const auto scheme = target.find("://");
    if (scheme == std::string_view::npos) return false;
    const auto path = target.find('/', scheme + 3);
    target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
  }
  const auto q = target.find('?');
  if (q != std::string_view::npos) request.raw_query.assign(target.substr(q + 1));
  auto path = PercentDecode(target.substr(0, q), /*plus_is_space=*/false);
  if (!path) return false;
  request.path = std::move(*path);
  return true;
}

bool WriteAll(tcp::socket& socket, const WireResponse& wire, const Response& response) {
  beast::error_code ec;
  if (!wire.send_body) {
    asio::write(socket, asio::buffer(wire.head), ec);
    return !ec;
  }
  if (response.file) {
    asio::write(socket, asio::buffer(wire.head), ec);
    if (ec) return false;
    // A file that shrank leaves the body short of its Content-Length: end the
    // connection so no client takes the part for the whole.
    return SendFile(response.file->file, socket.native_handle(), response.file->size) == response.file->size;
  }
  if (wire.chunked) {
    char size_line[32];
    const int n = std::snprintf(size_line, sizeof size_line, "%zx\r\n", response.body.size());
    const std::array<asio::const_buffer, 4> parts{asio::buffer(wire.head), asio::buffer(size_line, n),
                                                  asio::buffer(response.body), asio::buffer("\r\n0\r\n\r\n", 7)};
    asio::write(socket, parts, ec);
    return !ec;
  }
  const std::array<asio::const_buffer, 2> parts{asio::buffer(wire.head), asio::buffer(response.body)};
  asio::write(socket, parts, ec);
  return !ec;
}

Response HandleSafely(const Router& router, const Request& request, bool& failed) {
  try {
    return router.Route(request);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fontloop: request %s failed: %s\n", request.path.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "fontloop: request %s failed\n", request.path.c_str());
  }
  failed = true;
  return {};
}

// Read, handle, write, until the peer or the framing ends the connection.
void DoSession(std::shared_ptr<asio::io_context> /*keeps the socket's context alive*/, tcp::socket socket,
               const Router& router) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kMaxHeaderBytes);
    parser.body_limit(kMaxBodyBytes);
    beast::error_code ec;
    http::read(socket, buffer, parser, ec);
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset) break;

    Request request;
    Response response;
    bool keep_alive = false;
    if (ec == http::error::header_limit) {
      response = PlainResponse(431, "431 Request Header Fields Too Large");
    } else if (ec == http::error::body_limit) {
      response = PlainResponse(413, "413 Request Entity Too Large");
    } else if (ec) {
      if (!parser.got_some()) break;  // the peer went away between requests
      response = PlainResponse(400, "400 Bad Request");
    } else {
      const auto& message = parser.get();
      request.method = std::string(message.method_string());
      request.version = message.version();
      keep_alive = message.keep_alive();
      if (!ParseTarget(message.target(), request)) {
        response = PlainResponse(400, "400 Bad Request");
        keep_alive = false;
      } else {
        bool failed = false;
        response = HandleSafely(router, request, failed);
        if (failed) break;  // only this connection ends
      }
    }
    const WireResponse wire = FrameResponse(response, request, keep_alive, std::time(nullptr));
    if (!WriteAll(socket, wire, response) || wire.close_after) break;
  }
  beast::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

bool IsTransientAcceptError(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_aborted || ec == asio::error::interrupted || ec == asio::error::try_again;
}

}  // namespace

std::string HttpDate(std::time_t when) {
  std::tm tm{};
  gmtime_r(&when, &tm);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

WireResponse FrameResponse(const Response& response, const Request& request, bool keep_alive, std::time_t now) {
  WireResponse wire;
  wire.send_body = request.method != "HEAD";
  wire.close_after = !keep_alive;
  const bool http10 = request.version == 10;

  std::string& h = wire.head;
  h.reserve(512);
  h += http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  h += std::to_string(response.status);
  h += ' ';
  h += ReasonPhrase(response.status);
  h += "\r\n";
  for (const auto& [name, value] : response.headers.entries()) {
    h += name;
    h += ": ";
    h += value;
    h += "\r\n";
  }
  h += "Date: " + HttpDate(now) + "\r\n";

  const bool has_length = response.headers.Get("Content-Length") != nullptr;
  if (!has_length && !response.file) {
    if (response.body.size() <= kMaxUnchunkedBody) {
      h += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    } else if (http10) {
      wire.close_after = true;  // the end of the connection ends the body
    } else {
      h += "Transfer-Encoding: chunked\r\n";
      wire.chunked = true;
    }
  }
  if (wire.close_after) {
    h += "Connection: close\r\n";
  } else if (http10) {
    h += "Connection: keep-alive\r\n";
  }
  h += "\r\n";
  return wire;
}

Status Serve(const std::string& address, const Router& router) {
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) return Fail("listen tcp " + address + ": missing port");
  beast::error_code ec;
  const auto ip = asio::ip::make_address(address.substr(0, colon), ec);
  if (ec) return Fail("listen tcp " + address + ": " + ec.message());
  unsigned long port = 0;
  try {
    port = std::stoul(address.substr(colon + 1));
  } catch (...) {
    return Fail("listen tcp " + address + ": invalid port");
  }
  if (port > 65535) return Fail("listen tcp " + address + ": invalid port");

  // Sessions may outlive a failed serve, so they share the context's ownership.
  const auto io = std::make_shared<asio::io_context>();
  tcp::acceptor acceptor(*io);
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  BindListener(acceptor, endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Fail("listen tcp " + address + ": " + ec.message());

  auto delay = std::chrono::milliseconds(0);
  for (;;) {
    tcp::socket socket(*io);
    acceptor.accept(socket, ec);
    if (ec) {
      if (!IsTransientAcceptError(ec)) return Fail("accept tcp " + address + ": " + ec.message());
      // Back off while the system is short of descriptors or memory.
      delay = delay.count() == 0 ? std::chrono::milliseconds(5) : std::min(delay * 2, std::chrono::milliseconds(1000));
      std::this_thread::sleep_for(delay);
      continue;
    }
    delay = std::chrono::milliseconds(0);
    try {
      std::thread(DoSession, io, std::move(socket), std::cref(router)).detach();
    } catch (const std::exception& e) {
      // No thread to serve it: the connection closes as the socket goes.
      std::fprintf(stderr, "fontloop: cannot serve a connection: %s\n", e.what());
    }
  }
}

}  // namespace fontloop::net
