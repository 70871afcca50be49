// The framing buffers of one answer on its way out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <span>

#include <boost/asio/buffer.hpp>

#include "net/framing.h"
#include "net/http.h"

namespace fontloop::net {

// The bytes of a response held in memory: the head, and the body as it goes
// out (none for HEAD, whole, or as one chunk and the last chunk), and how far
// the socket has taken them.
class OutgoingBytes {
 public:
  OutgoingBytes(const WireResponse& wire, const Response& response) {
    parts_[count_++] = boost::asio::buffer(wire.head);
    if (!wire.send_body || response.file) return;
    if (wire.chunked) {
      const int n = std::snprintf(size_line_, sizeof size_line_, "%zx\r\n", response.body.size());
      parts_[count_++] = boost::asio::buffer(size_line_, static_cast<std::size_t>(n));
      parts_[count_++] = boost::asio::buffer(response.body);
      parts_[count_++] = boost::asio::buffer("\r\n0\r\n\r\n", 7);
      return;
    }
    parts_[count_++] = boost::asio::buffer(response.body);
  }
  OutgoingBytes(const OutgoingBytes&) = delete;
  OutgoingBytes& operator=(const OutgoingBytes&) = delete;

  // What is still to go out.
  std::span<const boost::asio::const_buffer> parts() const { return {parts_.data() + first_, count_ - first_}; }
  std::size_t remaining() const {
    std::size_t bytes = 0;
    for (const auto& part : parts()) bytes += part.size();
    return bytes;
  }
  bool done() const { return first_ == count_; }

  // The socket took `n` more bytes.
  void Consume(std::size_t n) {
    while (first_ < count_ && n >= parts_[first_].size()) n -= parts_[first_++].size();
    if (first_ < count_) parts_[first_] += n;
    while (first_ < count_ && parts_[first_].size() == 0) ++first_;
  }

 private:
  std::array<boost::asio::const_buffer, 4> parts_;
  std::size_t count_ = 0;
  std::size_t first_ = 0;
  char size_line_[32];
};

}  // namespace fontloop::net
