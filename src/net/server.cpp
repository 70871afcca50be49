#include "net/server.h"

#include "lib/listener.h"
#include "net/framing.h"
#include "net/log_line.h"
#include "net/read_and_route.h"
#include "net/send_file.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace fontloop::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// The bytes of a response held in memory: the head, and the body as it goes
// out (none for HEAD, whole, or as one chunk and the last chunk).
class OutgoingBytes {
 public:
  OutgoingBytes(const WireResponse& wire, const Response& response) {
    parts_[count_++] = asio::buffer(wire.head);
    if (!wire.send_body) return;
    if (wire.chunked) {
      const int n = std::snprintf(size_line_, sizeof size_line_, "%zx\r\n", response.body.size());
      parts_[count_++] = asio::buffer(size_line_, static_cast<std::size_t>(n));
      parts_[count_++] = asio::buffer(response.body);
      parts_[count_++] = asio::buffer("\r\n0\r\n\r\n", 7);
      return;
    }
    parts_[count_++] = asio::buffer(response.body);
  }
  OutgoingBytes(const OutgoingBytes&) = delete;
  OutgoingBytes& operator=(const OutgoingBytes&) = delete;

  std::span<const asio::const_buffer> parts() const { return {parts_.data(), count_}; }

 private:
  std::array<asio::const_buffer, 4> parts_;
  std::size_t count_ = 0;
  char size_line_[32];
};

bool WriteAll(tcp::socket& socket, const WireResponse& wire, const Response& response) {
  beast::error_code ec;
  if (response.file && wire.send_body) {
    asio::write(socket, asio::buffer(wire.head), ec);
    if (ec) return false;
    // A file that shrank leaves the body short of its Content-Length: end the
    // connection so no client takes the part for the whole.
    return SendFile(response.file->file, socket.native_handle(), response.file->size) == response.file->size;
  }
  const OutgoingBytes bytes(wire, response);
  asio::write(socket, bytes.parts(), ec);
  return !ec;
}

void EndConnection(tcp::socket& socket) {
  beast::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

// Serves one connection on this thread until the peer or the framing ends
// it, beginning with the bytes already in `buffer`. Nothing escapes: whatever
// goes wrong ends only this connection, with one line on standard error.
void ServeConnection(std::shared_ptr<asio::io_context> /*keeps the socket's context alive*/, tcp::socket socket,
                     beast::flat_buffer buffer, const Router& router) noexcept {
  try {
    for (;;) {
      const auto served = ReadAndRoute(socket, buffer, router, std::time(nullptr));
      if (!served || !WriteAll(socket, served->wire, served->response) || served->wire.close_after) break;
    }
  } catch (const std::exception& e) {
    LogLine({"connection ended: ", e.what()});
  } catch (...) {
    LogLine({"connection ended by an unknown failure"});
  }
  EndConnection(socket);
}

// A connection is first read by the service's event threads, which answer on
// the spot whatever comes whole and is answered at once (a signed
// /font/version above all), without a thread of its own: a thread that sleeps
// in a read between requests costs a context switch per request, about a
// third of such a request's time. Anything else (a list, a file, a request
// still coming in, one with a body or refused) gives the connection a thread
// of its own, which serves it to its end as ReadAndRoute reads.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<asio::io_context> io, tcp::socket socket, const Router& router)
      : io_(std::move(io)), socket_(std::move(socket)), router_(router) {}

  void Read() {
    // The usual request fits; a longer one is left to its own thread.
    constexpr std::size_t kReadSize = 4096;
    socket_.async_read_some(buffer_.prepare(kReadSize),
                            [self = shared_from_this()](const beast::error_code& ec, std::size_t n) {
                              self->OnRead(ec, n);
                            });
  }

 private:
  void OnRead(const beast::error_code& ec, std::size_t n) noexcept {
    Guarded([&] {
      buffer_.commit(n);
      // Nothing received: the peer went away between requests. With half a
      // request in, ReadAndRoute decides what the failure means.
      if (ec && buffer_.size() == 0) return EndConnection(socket_);
      if (ec) return HandOff();
      Answer();
    });
  }

  // Answers the request waiting in the buffer, or hands the connection off.
  void Answer() {
    auto request = RouteBuffered(buffer_, router_, std::time(nullptr));
    if (!request.taken) return HandOff();
    if (!request.served) return EndConnection(socket_);
    served_ = std::move(request.served);
    if (served_->response.file) return HandOff();  // a body from a file goes out on a thread
    outgoing_.emplace(served_->wire, served_->response);
    asio::async_write(socket_, outgoing_->parts(),
                      [self = shared_from_this()](const beast::error_code& ec, std::size_t) { self->OnWritten(ec); });
  }

  void OnWritten(const beast::error_code& ec) noexcept {
    Guarded([&] {
      const bool close = ec || served_->wire.close_after;
      outgoing_.reset();
      served_.reset();
      if (close) return EndConnection(socket_);
      // A pipelined request may be waiting already.
      if (buffer_.size() > 0) return Answer();
      Read();
    });
  }

  // From here on the connection has a thread of its own, in blocking mode.
  // A response already made (one with a file body) is written there first.
  void HandOff() {
    beast::error_code ec;
    socket_.native_non_blocking(false, ec);
    if (ec) return EndConnection(socket_);
    std::thread(
        [](std::shared_ptr<asio::io_context> io, tcp::socket socket, beast::flat_buffer buffer,
           std::optional<ServedRequest> served, const Router& router) noexcept {
          if (served) {
            bool keep = false;
            try {
              keep = WriteAll(socket, served->wire, served->response) && !served->wire.close_after;
            } catch (...) {
            }
            served.reset();
            if (!keep) return EndConnection(socket);
          }
          ServeConnection(std::move(io), std::move(socket), std::move(buffer), router);
        },
        io_, std::move(socket_), std::move(buffer_), std::move(served_), std::cref(router_))
        .detach();
  }

  // Whatever escapes ends only this connection, with one line on standard error.
  template <class Step>
  void Guarded(Step&& step) noexcept {
    try {
      step();
    } catch (const std::exception& e) {
      LogLine({"connection ended: ", e.what()});
      EndConnection(socket_);
    } catch (...) {
      LogLine({"connection ended by an unknown failure"});
      EndConnection(socket_);
    }
  }

  std::shared_ptr<asio::io_context> io_;
  tcp::socket socket_;
  const Router& router_;
  beast::flat_buffer buffer_;
  std::optional<ServedRequest> served_;
  std::optional<OutgoingBytes> outgoing_;
};

// Failures that pass: descriptors (the process's or the system's), buffers or
// memory run short for a while, or one connection died before it was taken.
bool IsTransientAcceptError(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_aborted || ec == asio::error::interrupted || ec == asio::error::try_again;
}

// The event threads: one a processor, at least two. They run for the life of
// the process; a failure that escapes a step has already ended its connection.
void StartEventThreads(const std::shared_ptr<asio::io_context>& io) {
  const unsigned count = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < count; ++i) {
    std::thread([io] {
      const auto work = asio::make_work_guard(*io);
      for (;;) {
        try {
          io->run();
          return;
        } catch (const std::exception& e) {
          LogLine({"event thread: ", e.what()});
        }
      }
    }).detach();
  }
}

}  // namespace

Status Serve(const std::string& address, const Router& router) {
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) return Fail("listen tcp " + address + ": missing port");
  beast::error_code ec;
  const auto ip = asio::ip::make_address(address.substr(0, colon), ec);
  if (ec) return Fail("listen tcp " + address + ": " + ec.message());
  unsigned long port = 0;
  try {
    port = std::stoul(address.substr(colon + 1));
  } catch (...) {
    return Fail("listen tcp " + address + ": invalid port");
  }
  if (port > 65535) return Fail("listen tcp " + address + ": invalid port");

  // Sessions may outlive a failed serve, so they share the context's ownership.
  const auto io = std::make_shared<asio::io_context>();
  tcp::acceptor acceptor(*io);
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  BindListener(acceptor, endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Fail("listen tcp " + address + ": " + ec.message());
  StartEventThreads(io);

  auto delay = std::chrono::milliseconds(0);
  for (;;) {
    tcp::socket socket(*io);
    acceptor.accept(socket, ec);
    if (ec) {
      if (!IsTransientAcceptError(ec)) return Fail("accept tcp " + address + ": " + ec.message());
      // Back off while the system is short of descriptors or memory.
      delay = delay.count() == 0 ? std::chrono::milliseconds(5) : std::min(delay * 2, std::chrono::milliseconds(1000));
      std::this_thread::sleep_for(delay);
      continue;
    }
    delay = std::chrono::milliseconds(0);
    try {
      std::make_shared<Connection>(io, std::move(socket), router)->Read();
    } catch (const std::exception& e) {
      // No memory for it: the connection closes as the socket goes.
      LogLine({"cannot serve a connection: ", e.what()});
    }
  }
}

}  // namespace fontloop::net
