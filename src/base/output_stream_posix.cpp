#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/output_stream.h"

namespace fontloop {

OutputStream::OutputStream(int stream) : stream_(stream) {}

OutputStream::~OutputStream() = default;

std::optional<std::size_t> OutputStream::WriteSome(std::string_view bytes, int wait_ms) {
  pollfd ready{stream_, POLLOUT, 0};
  const int polled = ::poll(&ready, 1, wait_ms);
  if (polled < 0) return errno == EINTR ? std::optional<std::size_t>(0) : std::nullopt;
  if (polled == 0) return 0;
  if ((ready.revents & (POLLERR | POLLNVAL)) != 0) return std::nullopt;
  // A pipe that polls writable has room for this much, so the write does
  // not wait; nor does a terminal's, a file's or a socket's, in practice.
  const ssize_t n = ::write(stream_, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
  if (n >= 0) return static_cast<std::size_t>(n);
  if (errno == EINTR || errno == EAGAIN) return 0;
  return std::nullopt;
}

void OutputStream::Interrupt() {}

}  // namespace fontloop
