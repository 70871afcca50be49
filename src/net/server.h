// The HTTP/1.1 server: persistent connections, no time limits, and no thread
// of its own for any connection. A few event threads, each with connections
// of its own, read every connection and write every answer held in memory;
// what takes its time (a handler's slow work, a file's bytes) runs on a
// fixed pool of workers. A connection holds a descriptor between requests,
// and one answer at a time until its client reads it; what its handlers make
// of a request decides that answer's size and whether it takes a worker (see
// docs/http.md). The memory that connections waiting for their clients hold
// is capped across all of them, and so are the connections, so that the
// workers always find descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/limits.h"
#include "base/native_handle.h"
#include "net/router.h"

namespace fontloop::net {

struct ServerSettings {
  // The memory that connections waiting for their clients may make the
  // service hold together; past it, the connection holding the most is
  // given up.
  std::size_t arriving_budget = limits::kArrivingBytes;
  // 0: one a processor, fewer where descriptors are few (each thread's
  // I/O takes three).
  unsigned event_threads = 0;
  // 0: one a processor, at least two, fewer where descriptors are few.
  unsigned workers = 0;
  // The connections served at once; past them, the one idle longest is
  // closed for a new one. 0: the descriptor limit less those open at start
  // and those kept for the workers' files and folders.
  std::size_t max_connections = 0;
};

class Server {
 public:
  // `router` outlives the server.
  explicit Server(const Router& router, ServerSettings settings = {});
  // Stops, and joins every thread of the server once the work running on
  // them returns.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Takes `address` ("127.0.0.1:31248"; port 0 takes any free one): a port
  // another socket listens on fails here. No client can connect yet.
  Status Listen(const std::string& address);
  // The port taken.
  std::uint16_t port() const;
  // Listens, starts the threads and accepts; returns at once. After Listen.
  // Fails when the listen fails or a thread cannot be made; nothing of the
  // server runs then.
  Status Start();
  // Serves a connection opened elsewhere (a connected stream socket) as if
  // it had been accepted. After Start.
  void Adopt(NativeHandle connected);
  // Blocks until accepting fails for good (that error) or Stop is called.
  Status Wait();
  // Ends accepting and makes Wait return; any thread, any number of times.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace fontloop::net
