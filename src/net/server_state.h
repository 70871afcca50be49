// What a server holds while it lives: its listener, its threads and
// workers, the connections' waiting list and the outcome Wait gives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "base/error.h"
#include "base/limits.h"
#include "base/worker_pool.h"
#include "net/connection.h"
#include "net/request_memory.h"
#include "net/router.h"
#include "net/server.h"

namespace fontloop::net {

struct Server::State {
  State(const Router& router, ServerSettings settings)
      : router(router),
        settings(settings),
        waiting(settings.arriving_budget),
        accept_strand(boost::asio::make_strand(io)),
        acceptor(accept_strand),
        retry(accept_strand) {}

  // Accepting, with its back-off and eviction (accept.cpp), on the accept strand.
  void Accept();
  void OnAccept(const boost::system::error_code& ec, boost::asio::ip::tcp::socket socket);
  void AcceptAgain();

  void Finish(Status status) {
    std::lock_guard lock(mutex);
    if (!result) result = std::move(status);
    done.notify_all();
  }

  const Router& router;
  ServerSettings settings;
  std::string address;
  WaitingConnections waiting;
  // Blocks for a burst of large requests to reuse the pages of those shed
  // or done; they are what the service keeps after it.
  RequestBlocks blocks{limits::kKeptRequestBlocks};
  std::optional<WorkerPool> pool;
  std::optional<Shared> shared;
  boost::asio::io_context io;
  boost::asio::strand<boost::asio::io_context::executor_type> accept_strand;
  boost::asio::ip::tcp::acceptor acceptor;
  boost::asio::steady_timer retry;
  std::chrono::milliseconds delay{0};
  bool stopped = false;  // on the accept strand
  std::vector<std::thread> event_threads;

  std::mutex mutex;
  std::condition_variable done;
  std::optional<Status> result;
};

}  // namespace fontloop::net
