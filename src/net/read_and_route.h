// One request of a connection, from its bytes to the framed answer: read with
// the server's limits, parse the target, route, frame. The server's session
// loop calls ReadAndRoute once per request; anything that drives the server
// without a socket (tests, fuzzing) calls the same function over its own
// stream.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "net/framing.h"
#include "net/http.h"
#include "net/router.h"

namespace fontloop::net {

// The largest request header block taken; a larger one gets 431, and so does
// a single header or trailer field too long for the parser to hold.
inline constexpr std::uint32_t kMaxHeaderBytes = 1 << 20;
// The largest request body read (and dropped); a larger one gets 413.
inline constexpr std::uint64_t kMaxBodyBytes = 1 << 20;

// The interim answer to "Expect: 100-continue".
inline constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// Splits a request target into the decoded path and the raw query. Takes the
// origin form ("/p?q") and the absolute form ("http://host/p?q"); false for
// anything else or a bad percent escape.
bool ParseTarget(std::string_view target, Request& request);

// The answer the server gives itself to a request it cannot take (400, 413,
// 431): plain text naming the status.
Response ServerErrorResponse(int status);

// A request as read and the answer to it.
struct ServedRequest {
  Request request;
  Response response;
  WireResponse wire;
};

// The parser of one request and what its head asks for. ReadAndRoute is its
// only user; it lives apart so that the template below stays small.
class RequestReader {
 public:
  using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

  RequestReader();
  Parser& parser() { return parser_; }

  // After the head: a Transfer-Encoding whose last coding is not chunked
  // leaves the body's length unknown, so the request is refused unread.
  bool FramingRefused() const;
  // After the head: an HTTP/1.1 client announced a body and waits for
  // "100 Continue" before it sends it.
  bool AwaitsContinue() const;

  // The answer after reading ended with `ec`; none when the connection is to
  // end without one (the peer went away, or the handler failed, which is
  // logged on standard error).
  std::optional<ServedRequest> Finish(boost::beast::error_code ec, const Router& router, std::time_t now);

 private:
  Parser parser_;
};

// What RouteBuffered made of the bytes waiting in a buffer.
struct BufferedRequest {
  bool taken = false;                   // a request was taken from the buffer and routed
  std::optional<ServedRequest> served;  // its answer; none when the connection is to end without one
};

// Routes and frames the request that waits whole in `buffer` when it has no
// body and its route answers at once (see Router::AnswersAtOnce), taking its
// bytes from the buffer. Anything else is not taken and leaves the buffer as
// it was, for ReadAndRoute to read: a request not yet whole, one with a body
// or a framing problem, one that the parser refuses, one whose route takes
// its time.
BufferedRequest RouteBuffered(boost::beast::flat_buffer& buffer, const Router& router, std::time_t now);

// Reads one request from `stream`, which may have bytes of it waiting in
// `buffer` already (bytes after it stay there for the next request), routes
// it and frames the answer. The only thing written to the stream here is the
// interim "100 Continue". Gives none when the connection is to end without an
// answer. Stream failures come back as that; only exceptions other than a
// field too long (such as running out of memory) reach the caller.
template <class SyncStream>
std::optional<ServedRequest> ReadAndRoute(SyncStream& stream, boost::beast::flat_buffer& buffer, const Router& router,
                                          std::time_t now) {
  namespace http = boost::beast::http;
  RequestReader reader;
  boost::beast::error_code ec;
  try {
    http::read_header(stream, buffer, reader.parser(), ec);
    if (!ec && !reader.FramingRefused()) {
      if (reader.AwaitsContinue()) {
        boost::asio::write(stream, boost::asio::buffer(kContinue.data(), kContinue.size()), ec);
        if (ec) return std::nullopt;
      }
      if (!reader.parser().is_done()) http::read(stream, buffer, reader.parser(), ec);
    }
  } catch (const std::length_error&) {
    // Beast holds a field's name and value in at most 64 KiB each and throws
    // beyond that, however far below the header limit the request is.
    ec = http::error::header_limit;
  }
  return reader.Finish(ec, router, now);
}

}  // namespace fontloop::net
