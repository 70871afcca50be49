// One request of a connection, from its bytes to its answer: read with the
// server's limits, parse the target, route. The server's event threads feed
// a RequestReader whatever arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "net/framing.h"
#include "net/http.h"
#include "net/request_arena.h"
#include "net/request_memory.h"
#include "net/router.h"

namespace fontloop::net {

// The interim answer to "Expect: 100-continue".
inline constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// Splits a request target into the decoded path and the raw query. Takes the
// origin form ("/p?q") and the absolute form ("http://host/p?q"); false for
// anything else or a bad percent escape.
bool ParseTarget(std::string_view target, Request& request);

// The answer the server gives itself to a request it cannot take (400, 413,
// 431, 503): plain text naming the status.
Response ServerErrorResponse(int status);

// A whole request and what its route gives: the answer, or the work that
// makes it.
struct RoutedRequest {
  Request request;
  bool keep_alive = false;  // what the request asked for
  Answer answer;
};

// The bytes of one request as they come in.
class RequestReader {
 public:
  enum class Next {
    kRead,      // read more bytes and feed them
    kContinue,  // send "100 Continue", then read more
    kWhole,     // the request is whole, or refused: Route it
    kEnd,       // the peer went away: end the connection without an answer
  };

  RequestReader();
  // Its parser points into its arena.
  RequestReader(const RequestReader&) = delete;
  RequestReader& operator=(const RequestReader&) = delete;

  // Parses what waits in `buffer` and takes the bytes it used; the bytes of
  // a next request stay there.
  Next Feed(RequestBuffer& buffer);
  // Reading failed with `ec`: the end of the stream, or anything else.
  Next Ended(boost::beast::error_code ec);

  // Whether any byte of this request has come.
  bool started() const { return parser_.got_some(); }
  // The memory its parsed head and body hold.
  std::size_t held() const { return arena_.held(); }

  // After kWhole: the request and its answer. A refused request gets the
  // server's error answer and closes its connection. None when the handler
  // failed (logged on standard error): the connection ends without an answer.
  // The ports and addresses are the connection's, for the handler to see.
  std::optional<RoutedRequest> Route(const Router& router, std::uint16_t remote_port = 0,
                                     std::uint16_t local_port = 0, std::uint32_t remote_address = 0,
                                     std::uint32_t local_address = 0);

  // Room in `buffer` for the next read. A request that outgrows the first
  // read gets room for the largest head at once: its memory is only touched
  // as bytes arrive, and it is never copied again as it grows.
  static RequestBuffer::mutable_buffers_type ReadRoom(RequestBuffer& buffer);

 private:
  using Parser = boost::beast::http::request_parser<
      boost::beast::http::basic_string_body<char, std::char_traits<char>, ArenaAllocator<char>>,
      ArenaAllocator<char>>;

  // A Transfer-Encoding whose last coding is not chunked leaves the body's
  // length unknown, so the request is refused unread.
  bool FramingRefused() const;
  // An HTTP/1.1 client announced a body and waits for "100 Continue".
  bool AwaitsContinue() const;

  RequestArena arena_;  // before the parser, which it outlives
  Parser parser_;
  boost::beast::error_code error_;  // why the request is refused
  bool header_checked_ = false;
};

// The answer itself, or what its work gives when run on this thread, with
// `workers` for its parts. None when the work failed, which is logged on
// standard error with `path`.
std::optional<Response> Complete(Answer answer, std::string_view path, Workers& workers) noexcept;

}  // namespace fontloop::net
