// How a response goes out on the wire: the status line, the header block and
// the body's framing.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "net/http.h"

namespace fontloop::net {

// A body up to this size goes out with Content-Length; a longer one chunked
// (or, for HTTP/1.0, ended by closing the connection).
inline constexpr std::size_t kMaxUnchunkedBody = 2048;

// "Mon, 02 Jan 2006 15:04:05 GMT".
std::string HttpDate(std::time_t when);

// "Not Found" for 404; "Unknown" for a status this server never gives.
const char* ReasonPhrase(int status);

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
