// A client for the server's tests: plain TCP to 127.0.0.1, every read with a
// time limit, so that a server that never answers fails the test instead of
// hanging it, and a read tells a close by the server from a time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace fontloop::net {

class TestClient {
 public:
  using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;
  enum class Ended { kNot, kClosed, kTimedOut };

  // With `small_receive_buffer`, the system keeps little of what the server
  // sends before the client reads it: a client that reads nothing fills up
  // at once.
  explicit TestClient(std::uint16_t port, bool small_receive_buffer = false);
  bool connected() const { return connected_; }

  // Sends every byte; false when the server refused them.
  bool Send(std::string_view bytes);
  // Reads one response; none when the server closed or the time ran out
  // (ended() tells which).
  std::optional<HttpResponse> ReadResponse(std::chrono::seconds limit = std::chrono::seconds(20));
  // Reads until the server closes the connection; gives what came. ended()
  // tells whether it closed or the time ran out.
  std::string ReadToClose(std::chrono::seconds limit = std::chrono::seconds(20));
  Ended ended() const { return ended_; }
  boost::asio::ip::tcp::socket& socket() { return socket_; }

 private:
  // Runs the client's pending operation for at most `limit`; false on time-out.
  bool RunFor(std::chrono::seconds limit);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
  bool connected_ = false;
  Ended ended_ = Ended::kNot;
};

// The threads of this process now.
int ThreadsInProcess();

// The threads an I/O context starts of its own, besides those that run it
// (on Windows, one for its timers and one for its reactor); they end with it.
extern const int kIoContextThreads;

}  // namespace fontloop::net
