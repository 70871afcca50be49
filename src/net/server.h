// The HTTP/1.1 server: one thread per connection, persistent connections,
// no time limits.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "lib/error.h"
#include "net/http.h"
#include "net/router.h"

namespace fontloop::net {

// The largest request header block taken; a larger one gets 431.
inline constexpr std::uint32_t kMaxHeaderBytes = 1 << 20;
// The largest request body read (and dropped); a larger one gets 413.
inline constexpr std::uint64_t kMaxBodyBytes = 1 << 20;
// A body up to this size goes out with Content-Length; a longer one chunked
// (or, for HTTP/1.0, ended by closing the connection).
inline constexpr std::size_t kMaxUnchunkedBody = 2048;

// Listens on address ("127.0.0.1:31248") and serves connections until
// listening or accepting fails; gives that error. Never returns otherwise.
Status Serve(const std::string& address, const Router& router);

// "Mon, 02 Jan 2006 15:04:05 GMT".
std::string HttpDate(std::time_t when);

// How a response goes out on the wire.
struct WireResponse {
  std::string head;        // status line and header block, blank line included
  bool send_body = true;   // false for HEAD
  bool chunked = false;    // body as one chunk and the last chunk
  bool close_after = false;
};

// Frames a response to a request: adds Date, the body's framing and
// Connection as needed. `keep_alive` is what the request asked for.
WireResponse FrameResponse(const Response& response, const Request& request, bool keep_alive, std::time_t now);

}  // namespace fontloop::net
