// The request a handler sees and the response it gives. Handlers are pure:
// they never touch a socket, so they are tested without a network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file.h"

namespace fontloop::net {

struct Request {
  std::string method;
  std::string path;       // percent-decoded
  std::string raw_query;  // as sent, without the "?"
  unsigned version = 11;  // 10 for HTTP/1.0, 11 for HTTP/1.1
  // The header fields as sent, names in their own case, in order.
  std::vector<std::pair<std::string, std::string>> fields{};
  std::string body{};
  // The connection's ports: the client's and the one it reached (0 when the
  // request did not come over TCP).
  std::uint16_t remote_port = 0;
  std::uint16_t local_port = 0;
  // Their IPv4 addresses, in host byte order (0 when not known).
  std::uint32_t remote_address = 0;
  std::uint32_t local_address = 0;

  // The value of the first field of that name (letter case ignored).
  const std::string* Field(std::string_view name) const;
};

// Header lines in the order they were written. Names are stored in canonical
// form; values are sanitized as below.
class Headers {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Leaves exactly this one value for the name.
  void Set(std::string_view name, std::string_view value);
  // Adds a value behind any values the name already has.
  void Add(std::string_view name, std::string_view value);
  // The first value of the name, if any.
  const std::string* Get(std::string_view name) const;

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  void AddCanonical(std::string&& name, std::string_view value);
  std::vector<Entry> entries_;
};

// "content-type" -> "Content-Type": the first letter and every letter after
// a "-" upper case, all other letters lower case. Names holding a byte that is
// not a header-name character are kept as they are.
std::string CanonicalHeaderKey(std::string_view name);

// Every control byte but the tab (CR, LF, NUL, ESC, DEL, ...) becomes a
// space; spaces and tabs are trimmed from both ends.
std::string SanitizeHeaderValue(std::string_view value);

// A body streamed from an open file: `size` bytes from its start.
struct FileBody {
  File file;
  std::uint64_t size = 0;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body{};
  std::optional<FileBody> file;  // when set, the body comes from the file
};

// The error response form: status 500, plain text, the text and a line feed.
Response ErrorResponse(std::string_view text);

}  // namespace fontloop::net
