#include "net/server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <exception>
#include <string>
#include <utility>

#include "base/worker_pool.h"
#include "net/asio_error.h"
#include "net/asio_names.h"
#include "net/listener.h"
#include "net/log_line.h"
#include "net/server_state.h"

namespace fontloop::net {

Server::Server(const Router& router, ServerSettings settings) : state_(std::make_unique<State>(router, settings)) {}

Server::~Server() {
  Stop();
  State& s = *state_;
  // The workers finish what runs on them, and what waits for them is
  // dropped; then the event threads end. The connections go with the I/O
  // context, after every thread that could touch them has been joined.
  if (s.pool) s.pool->Stop();
  s.io.stop();
  for (auto& thread : s.event_threads) thread.join();
}

Status Server::Listen(const std::string& address) {
  State& s = *state_;
  s.address = address;
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) return Fail(ErrorKind::kInvalid, "listen tcp " + address + ": missing port");
  error_code ec;
  const auto ip = asio::ip::make_address(address.substr(0, colon), ec);
  if (ec) return FailWith(ec, "listen tcp " + address);
  unsigned long port = 0;
  try {
    port = std::stoul(address.substr(colon + 1));
  } catch (...) {
    return Fail(ErrorKind::kInvalid, "listen tcp " + address + ": invalid port");
  }
  if (port > 65535) return Fail(ErrorKind::kInvalid, "listen tcp " + address + ": invalid port");
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  BindListener(s.acceptor, endpoint, ec);
  if (ec) {
    error_code ignored;
    s.acceptor.close(ignored);
    return FailWith(ec, "listen tcp " + address);
  }
  return {};
}

std::uint16_t Server::port() const {
  error_code ec;
  const auto endpoint = state_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void Server::Start() {
  State& s = *state_;
  // Clients can connect from here on.
  error_code ec;
  s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return s.Finish(FailWith(ec, "listen tcp " + s.address));
  s.pool.emplace(s.settings.workers != 0 ? s.settings.workers : WorkerPool::DefaultSize());
  s.shared.emplace(Shared{s.router, *s.pool, s.waiting, s.blocks});
  const unsigned count =
      s.settings.event_threads != 0 ? s.settings.event_threads : WorkerPool::DefaultSize();
  for (unsigned i = 0; i < count; ++i) {
    s.event_threads.emplace_back([&io = s.io] {
      const auto work = asio::make_work_guard(io);
      for (;;) {
        try {
          io.run();
          return;
        } catch (const std::exception& e) {
          // A step that threw has already ended its connection.
          LogLine({"event thread: ", e.what()});
        }
      }
    });
  }
  asio::post(s.accept_strand, [&s] { s.AcceptAgain(); });
}

Status Server::Wait() {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  s.done.wait(lock, [&s] { return s.result.has_value(); });
  return *s.result;
}

void Server::Stop() {
  State& s = *state_;
  asio::post(s.accept_strand, [&s] {
    s.stopped = true;
    error_code ignored;
    s.acceptor.close(ignored);
    s.retry.cancel();
  });
  s.Finish({});
}

}  // namespace fontloop::net
