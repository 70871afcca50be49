#include "net/server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/descriptors.h"
#include "base/worker_pool.h"
#include "net/asio_error.h"
#include "net/asio_names.h"
#include "net/io_threads.h"
#include "net/listener.h"
#include "net/log_line.h"
#include "net/server_state.h"

namespace fontloop::net {
namespace {

std::vector<std::unique_ptr<EventLoop>> MakeLoops(unsigned count) {
  std::vector<std::unique_ptr<EventLoop>> loops;
  for (unsigned i = 0; i < std::max(1u, count); ++i) loops.push_back(std::make_unique<EventLoop>());
  return loops;
}

}  // namespace

ServerPlan PlanServer(const ServerSettings& settings) {
  ServerPlan plan{settings.event_threads, settings.workers, settings.max_connections};
  const auto limit = DescriptorLimit();
  const unsigned processors = WorkerPool::DefaultSize();
  // Each event thread's I/O takes three descriptors, and each worker reading
  // a list some ten (its folder, its file and the files opened ahead): where
  // descriptors are few, fewer threads leave them to connections and files.
  if (plan.event_threads == 0) {
    plan.event_threads = limit ? std::clamp(static_cast<unsigned>(*limit / 64), 1u, processors) : processors;
  }
  if (plan.workers == 0) {
    plan.workers = limit ? std::clamp(static_cast<unsigned>(*limit / 40), 2u, processors) : processors;
  }
  return plan;
}

Server::State::State(const Router& router, ServerSettings settings)
    : router(router),
      settings(settings),
      waiting(settings.arriving_budget),
      plan(PlanServer(settings)),
      loops(MakeLoops(plan.event_threads)),
      acceptor(loops.front()->io),
      retry(loops.front()->io) {
  if (plan.max_connections == 0) {
    // What the workers may open at once (a list's folders and files, the
    // files of its reads ahead) is kept free of connections, and so is a
    // little more for the service's own files, so that a keyless crowd of
    // connections never makes a list or a file fail. At least half of the
    // descriptors go to connections.
    const auto limit = DescriptorLimit();
    if (limit) {
      const std::size_t open = DescriptorsOpen() + 1;  // the listener to come
      const std::size_t kept = std::min<std::size_t>(*limit / 2, 16 + std::size_t{10} * plan.workers);
      plan.max_connections = *limit > open + kept + 4 ? *limit - open - kept : 4;
    } else {
      plan.max_connections = SIZE_MAX;
    }
  }
}

void Server::State::StopThreads() {
  // The workers finish what runs on them, and what waits for them is
  // dropped; then the event threads end. The connections go with the I/O
  // contexts, after every thread that could touch them has been joined.
  if (side) side->Stop();
  if (pool) pool->Stop();
  for (auto& loop : loops) loop->io.stop();
  for (auto& loop : loops)
    if (loop->thread.joinable()) loop->thread.join();
}

Server::Server(const Router& router, ServerSettings settings) : state_(std::make_unique<State>(router, settings)) {}

Server::~Server() {
  Stop();
  state_->StopThreads();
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

Status Server::Start() {
  State& s = *state_;
  // Clients can connect from here on.
  error_code ec;
  s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    auto failed = FailWith(ec, "listen tcp " + s.address);
    s.Finish(failed);
    return failed;
  }
  std::optional<std::string> no_thread;
  try {
    s.pool.emplace(s.plan.workers);
    s.side.emplace(1);
    s.shared.emplace(Shared{s.router, *s.pool, *s.side, s.waiting, s.blocks, s.connections});
    for (auto& loop : s.loops) {
      StartIoContextThreads(loop->io);
      loop->thread = std::thread([&io = loop->io] {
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
  } catch (const std::system_error& e) {
    no_thread = e.what();
  } catch (const boost::system::system_error& e) {  // an I/O context's own thread
    no_thread = e.what();
  }
  if (no_thread) {
    // Threads ran out: what started ends, and nothing serves.
    error_code ignored;
    s.acceptor.close(ignored);
    s.StopThreads();
    auto failed = Fail(ErrorKind::kResources, "start a thread: " + *no_thread);
    s.Finish(failed);
    return failed;
  }
  asio::post(s.acceptor.get_executor(), [&s] { s.AcceptAgain(); });
  return {};
}

void Server::Adopt(NativeHandle connected) {
  State& s = *state_;
  tcp::socket socket(s.NextLoop().io);
  error_code ec;
  socket.assign(tcp::v4(), static_cast<tcp::socket::native_handle_type>(connected.get()), ec);
  if (ec) return;  // `connected` closes it
  (void)connected.release();  // the socket owns it now
  s.Serve(std::move(socket));
}

Status Server::Wait() {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  s.done.wait(lock, [&s] { return s.result.has_value(); });
  return *s.result;
}

void Server::Stop() {
  State& s = *state_;
  asio::post(s.acceptor.get_executor(), [&s] {
    s.stopped = true;
    error_code ignored;
    s.acceptor.close(ignored);
    s.retry.cancel();
  });
  s.Finish({});
}

}  // namespace fontloop::net
