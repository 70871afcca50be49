// Accepting connections: a new client is taken at once; when descriptors run
// out, the connection idle longest makes room; when buffers, memory or
// descriptors run short with nothing to close, accepting backs off and
// tries again.
#include <boost/asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "net/asio_error.h"
#include "net/asio_names.h"
#include "net/connection.h"
#include "net/listener.h"
#include "net/log_line.h"
#include "net/server_state.h"

namespace fontloop::net {
namespace {

// Failures that pass: buffers or memory run short for a while, or one
// connection died before it was taken (in the words of the platform).
bool IsTransientAcceptError(const error_code& ec) {
  return ec == asio::error::no_buffer_space || ec == asio::error::no_memory || LostBeforeAccepted(ec) ||
         ec == asio::error::interrupted || ec == asio::error::try_again;
}

// The process's descriptors, or the system's, are all in use.
bool IsOutOfDescriptors(const error_code& ec) {
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system;
}

}  // namespace

EventLoop& Server::State::NextLoop() {
  return *loops[next_loop.fetch_add(1, std::memory_order_relaxed) % loops.size()];
}

void Server::State::Accept() {
  // The new connection's socket lives on the loop that will serve it.
  acceptor.async_accept(NextLoop().io, [this](const error_code& ec, tcp::socket socket) {
    OnAccept(ec, std::move(socket));
  });
}

void ServeConnection(tcp::socket socket, Shared& shared, std::size_t max_connections) {
  if (shared.connections.load(std::memory_order_relaxed) >= max_connections) {
    // Room for the new client: the connection idle longest closes, as a
    // kept-alive connection may at any time. With none waiting for its
    // client, the new one cannot be served without the descriptors kept
    // for the workers: it closes at once.
    std::shared_ptr<Connection> chosen;
    while (!chosen) {
      auto next = shared.waiting.ChooseLongestWaiting();
      if (!next) return;
      chosen = next->lock();
    }
    chosen->Evict(nullptr);
  }
  try {
    std::make_shared<Connection>(std::move(socket), shared)->Start();
  } catch (const std::exception& e) {
    // No memory for it: the connection closes as the socket goes.
    LogLine({"cannot serve a connection: ", e.what()});
  }
}

void Server::State::Serve(tcp::socket socket) { ServeConnection(std::move(socket), *shared, plan.max_connections); }

void Server::State::OnAccept(const error_code& ec, tcp::socket socket) {
  if (stopped) return;
  if (!ec) {
    delay = std::chrono::milliseconds(0);
    Serve(std::move(socket));
    return Accept();
  }
  if (IsOutOfDescriptors(ec)) {
    // Room for the new client: the connection idle longest closes, as a
    // kept-alive connection may at any time.
    while (auto chosen = waiting.ChooseLongestWaiting()) {
      if (auto connection = chosen->lock()) {
        return connection->Evict([this] { asio::post(acceptor.get_executor(), [this] { AcceptAgain(); }); });
      }
    }
  }
  if (IsTransientAcceptError(ec) || IsOutOfDescriptors(ec)) {
    // Nothing to close: back off until descriptors or memory are free.
    delay = delay.count() == 0 ? std::chrono::milliseconds(5) : std::min(delay * 2, std::chrono::milliseconds(1000));
    retry.expires_after(delay);
    return retry.async_wait([this](const error_code& wait_error) {
      if (!wait_error) AcceptAgain();
    });
  }
  Finish(FailWith(ec, "accept tcp " + address));
}

void Server::State::AcceptAgain() {
  if (!stopped) Accept();
}

}  // namespace fontloop::net
