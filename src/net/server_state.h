// What a server holds while it lives: its event loops and their threads,
// its listener, its workers, the connections' waiting list and the outcome
// Wait gives.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "base/error.h"
#include "base/limits.h"
#include "base/worker_pool.h"
#include "net/connection.h"
#include "net/request_memory.h"
#include "net/router.h"
#include "net/server.h"

namespace fontloop::net {

// One event thread and the connections it serves. Its I/O context is run by
// that thread alone, so a connection's steps never cross threads.
struct EventLoop {
  boost::asio::io_context io{1};
  std::thread thread;
};

// How many threads and connections the process's descriptors allow.
struct ServerPlan {
  unsigned event_threads;
  unsigned workers;
  std::size_t max_connections;
};
ServerPlan PlanServer(const ServerSettings& settings);

// Serves a new connection on its socket's loop; past `max_connections`, the
// one idle longest makes room, and with none to close the new one closes.
void ServeConnection(boost::asio::ip::tcp::socket socket, Shared& shared, std::size_t max_connections);

struct Server::State {
  State(const Router& router, ServerSettings settings);

  // Accepting, with its back-off and eviction (accept.cpp), on the first loop.
  void Accept();
  void OnAccept(const boost::system::error_code& ec, boost::asio::ip::tcp::socket socket);
  void AcceptAgain();
  // A new connection, on its loop; past the connections allowed, the one
  // idle longest makes room.
  void Serve(boost::asio::ip::tcp::socket socket);
  EventLoop& NextLoop();

  void Finish(Status status) {
    std::lock_guard lock(mutex);
    if (!result) result = std::move(status);
    done.notify_all();
  }
  // Ends every thread of the server once the work running on them returns.
  void StopThreads();

  const Router& router;
  ServerSettings settings;
  std::string address;
  WaitingConnections waiting;
  std::atomic<std::size_t> connections = 0;
  // Blocks for a burst of large requests to reuse the pages of those shed
  // or done; they are what the service keeps after it.
  RequestBlocks blocks{limits::kKeptRequestBlocks};
  std::optional<WorkerPool> pool;
  std::optional<WorkerPool> side;
  std::optional<Shared> shared;
  ServerPlan plan{};
  // Declared after what their connections use, which outlives them.
  std::vector<std::unique_ptr<EventLoop>> loops;
  std::atomic<std::size_t> next_loop = 0;
  boost::asio::ip::tcp::acceptor acceptor;
  boost::asio::steady_timer retry;
  std::chrono::milliseconds delay{0};
  bool stopped = false;  // on the first loop

  std::mutex mutex;
  std::condition_variable done;
  std::optional<Status> result;
};

}  // namespace fontloop::net
