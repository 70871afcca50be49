/*
 * Gives the tests blocking reads built from asynchronous ones: ReadResponse and ReadToClose each
 * start an operation on socket_, and RunFor drives io_ on the calling thread until that work ends
 * or the limit passes. Connecting and sending are synchronous and take no limit. What ReadResponse
 * receives beyond one response stays in buffer_, so pipelined answers are read by calling it
 * again.
 */
#include "net/test_client.h"

#include <array>
#include <functional>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>

namespace fontloop::net {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

TestClient::TestClient(std::uint16_t port, bool small_receive_buffer) : socket_(io_) {
  boost::system::error_code ec;
  socket_.open(tcp::v4(), ec);
  // Before connecting, so that the window offered is small from the start.
  if (!ec && small_receive_buffer) socket_.set_option(asio::socket_base::receive_buffer_size(4096), ec);
  if (!ec) socket_.connect({asio::ip::make_address_v4("127.0.0.1"), port}, ec);
  connected_ = !ec;
}

bool TestClient::Send(std::string_view bytes) {
  boost::system::error_code ec;
  asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ec);
  return !ec;
}

bool TestClient::RunFor(std::chrono::seconds limit) {
  // An io_context that ran out of work stays stopped, and would run nothing for the next read
  // without this.
  io_.restart();
  io_.run_for(limit);
  if (io_.stopped()) return true;
  boost::system::error_code ignored;
  // The handlers refer to locals of the calling read, so the cancelled operation must finish
  // before this returns.
  socket_.cancel(ignored);
  io_.restart();
  io_.run();
  return false;
}

std::optional<TestClient::HttpResponse> TestClient::ReadResponse(std::chrono::seconds limit) {
  http::response_parser<http::string_body> parser;
  // Lifts the parser's default body limit, which large file answers would exceed.
  parser.body_limit(boost::none);
  boost::system::error_code result;
  bool done = false;
  http::async_read(socket_, buffer_, parser, [&](const boost::system::error_code& ec, std::size_t) {
    result = ec;
    done = true;
  });
  if (!RunFor(limit) || !done) {
    ended_ = Ended::kTimedOut;
    return std::nullopt;
  }
  if (result) {
    ended_ = Ended::kClosed;
    return std::nullopt;
  }
  return parser.release();
}

std::string TestClient::ReadToClose(std::chrono::seconds limit) {
  // Bytes an earlier ReadResponse left in buffer_ came first, so they lead the result.
  std::string got(static_cast<const char*>(buffer_.data().data()), buffer_.size());
  buffer_.consume(buffer_.size());
  std::array<char, 65536> chunk;
  bool closed = false;
  std::function<void()> read_more = [&] {
    socket_.async_read_some(asio::buffer(chunk), [&](const boost::system::error_code& ec, std::size_t n) {
      got.append(chunk.data(), n);
      if (ec) {
        closed = true;
        return;
      }
      read_more();
    });
  };
  read_more();
  ended_ = RunFor(limit) && closed ? Ended::kClosed : Ended::kTimedOut;
  return got;
}


}  // namespace fontloop::net
