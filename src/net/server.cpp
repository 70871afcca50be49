#include "net/server.h"

#include "lib/listener.h"
#include "net/framing.h"
#include "net/log_line.h"
#include "net/read_and_route.h"
#include "net/send_file.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <thread>

namespace fontloop::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

bool WriteAll(tcp::socket& socket, const WireResponse& wire, const Response& response) {
  beast::error_code ec;
  if (!wire.send_body) {
    asio::write(socket, asio::buffer(wire.head), ec);
    return !ec;
  }
  if (response.file) {
    asio::write(socket, asio::buffer(wire.head), ec);
    if (ec) return false;
    // A file that shrank leaves the body short of its Content-Length: end the
    // connection so no client takes the part for the whole.
    return SendFile(response.file->file, socket.native_handle(), response.file->size) == response.file->size;
  }
  if (wire.chunked) {
    char size_line[32];
    const int n = std::snprintf(size_line, sizeof size_line, "%zx\r\n", response.body.size());
    const std::array<asio::const_buffer, 4> parts{asio::buffer(wire.head), asio::buffer(size_line, n),
                                                  asio::buffer(response.body), asio::buffer("\r\n0\r\n\r\n", 7)};
    asio::write(socket, parts, ec);
    return !ec;
  }
  const std::array<asio::const_buffer, 2> parts{asio::buffer(wire.head), asio::buffer(response.body)};
  asio::write(socket, parts, ec);
  return !ec;
}

// Serves one connection until the peer or the framing ends it. Nothing
// escapes: whatever goes wrong ends only this connection, with one line on
// standard error.
void ServeConnection(std::shared_ptr<asio::io_context> /*keeps the socket's context alive*/, tcp::socket socket,
                     const Router& router) noexcept {
  try {
    beast::flat_buffer buffer;
    for (;;) {
      const auto served = ReadAndRoute(socket, buffer, router, std::time(nullptr));
      if (!served || !WriteAll(socket, served->wire, served->response) || served->wire.close_after) break;
    }
  } catch (const std::exception& e) {
    LogLine({"connection ended: ", e.what()});
  } catch (...) {
    LogLine({"connection ended by an unknown failure"});
  }
  beast::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

// Failures that pass: descriptors (the process's or the system's), buffers or
// memory run short for a while, or one connection died before it was taken.
bool IsTransientAcceptError(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_aborted || ec == asio::error::interrupted || ec == asio::error::try_again;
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
      std::thread(ServeConnection, io, std::move(socket), std::cref(router)).detach();
    } catch (const std::exception& e) {
      // No thread to serve it: the connection closes as the socket goes.
      LogLine({"cannot serve a connection: ", e.what()});
    }
  }
}

}  // namespace fontloop::net
