// A client in memory, for driving the read-and-route step without a socket
// (tests and fuzzing): a synchronous stream that sends its bytes, at most
// `chunk` to a read, and keeps what the server writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

namespace fontloop::net {

// Sends `first`, then `after_answer` only once the server has written
// something, as a client that waits for "100 Continue" does. A read that
// would wait for ever gives timed_out instead; after everything is sent the
// peer closes its side.
class MemoryPeer {
 public:
  using error_code = boost::system::error_code;

  explicit MemoryPeer(std::string first, std::string after_answer = "",
                      std::size_t chunk = std::numeric_limits<std::size_t>::max())
      : input_(std::move(first)), held_back_(std::move(after_answer)), chunk_(chunk) {}

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, error_code& ec) {
    if (at_ == input_.size() && !held_back_.empty()) {
      ec = boost::asio::error::timed_out;
      return 0;
    }
    if (at_ == input_.size()) {
      ec = boost::asio::error::eof;
      return 0;
    }
    const std::size_t n = boost::asio::buffer_copy(
        buffers, boost::asio::buffer(input_.data() + at_, std::min(chunk_, input_.size() - at_)));
    at_ += n;
    ec = {};
    return n;
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    error_code ec;
    const std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers, error_code& ec) {
    const std::size_t n = boost::asio::buffer_size(buffers);
    const std::size_t before = written_.size();
    written_.resize(before + n);
    boost::asio::buffer_copy(boost::asio::buffer(written_.data() + before, n), buffers);
    input_ += std::exchange(held_back_, "");
    ec = {};
    return n;
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& buffers) {
    error_code ec;
    return write_some(buffers, ec);
  }

  const std::string& written() const { return written_; }
  std::string TakeWritten() { return std::exchange(written_, {}); }
  // The bytes handed to the server so far.
  std::size_t sent() const { return at_; }
  // Whether the peer has nothing left to send.
  bool exhausted() const { return at_ == input_.size() && held_back_.empty(); }

 private:
  std::string input_;
  std::string held_back_;
  std::size_t chunk_;
  std::size_t at_ = 0;
  std::string written_;
};

}  // namespace fontloop::net
