#include "net/server.h"

#include "base/worker_pool.h"
#include "net/framing.h"
#include "net/listener.h"
#include "net/log_line.h"
#include "net/read_and_route.h"
#include "net/send_file.h"
#include "net/waiting_list.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <span>
#include <utility>

namespace fontloop::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// The bytes of a response held in memory: the head, and the body as it goes
// out (none for HEAD, whole, or as one chunk and the last chunk).
class OutgoingBytes {
 public:
  OutgoingBytes(const WireResponse& wire, const Response& response) {
    parts_[count_++] = asio::buffer(wire.head);
    if (!wire.send_body || response.file) return;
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

class Connection;
using WaitingConnections = WaitingList<std::weak_ptr<Connection>>;

// What every connection of a server uses; the server outlives them all.
struct Shared {
  const Router& router;
  WorkerPool& pool;
  WaitingConnections& waiting;
  RequestBlocks& blocks;
};

// One connection, from its first byte to its close. Every step runs on the
// connection's strand, one at a time, on whichever event thread is free;
// a handler's slow work and the sending of a file's bytes run on the
// workers and come back to the strand when done. While the connection waits
// for its client it is on the server's waiting list, with what it holds of a
// request still arriving.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Shared& shared)
      : socket_(std::move(socket)), shared_(shared), buffer_(RequestAllocator<char>(&shared.blocks)) {}
  ~Connection() { LeaveWaiting(); }

  void Start() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      self->Guarded([&] {
        error_code ignored;
        const auto remote = self->socket_.remote_endpoint(ignored);
        const auto local = self->socket_.local_endpoint(ignored);
        self->remote_port_ = remote.port();
        self->local_port_ = local.port();
        if (remote.address().is_v4()) self->remote_address_ = remote.address().to_v4().to_uint();
        if (local.address().is_v4()) self->local_address_ = local.address().to_v4().to_uint();
        self->NextRequest();
      });
    });
  }

  // Gives up what it holds of a request still arriving: answered with 503,
  // then closed. From any thread.
  void Shed() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
      self->Guarded([&] { self->Interrupt(Interruption::kShed, nullptr); });
    });
  }

  // Closed, if it still waits for its client, to free its descriptor; then
  // `then` runs. From any thread.
  void Evict(std::function<void()> then) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), then = std::move(then)]() mutable {
      self->Guarded([&] { self->Interrupt(Interruption::kEvict, std::move(then)); });
    });
  }

 private:
  enum class Interruption { kNone, kShed, kEvict };

  // The next request, from bytes already here (pipelined) or still to come.
  void NextRequest() {
    reader_.emplace();
    if (buffer_.size() > 0) return Advance(reader_->Feed(buffer_));
    Read();
  }

  void Read() {
    if (interruption_ != Interruption::kNone) return Interrupted();
    // What the request holds in memory: the bytes in its buffer (room
    // reserved is only touched as bytes arrive) and its body so far.
    const std::size_t held = reader_->started() ? buffer_.size() + reader_->body_size() : 0;
    if (!waiting_) {
      waiting_ = shared_.waiting.Add(weak_from_this(), held);
    } else {
      shared_.waiting.Update(*waiting_, held);
    }
    if (auto chosen = shared_.waiting.ChooseToShed()) {
      if (auto connection = chosen->lock()) connection->Shed();
    }
    reading_ = true;
    socket_.async_read_some(RequestReader::ReadRoom(buffer_),
                            [self = shared_from_this()](const error_code& ec, std::size_t n) {
                              self->Guarded([&] { self->OnRead(ec, n); });
                            });
  }

  void OnRead(const error_code& ec, std::size_t n) {
    reading_ = false;
    buffer_.commit(n);
    if (interruption_ != Interruption::kNone) return Interrupted();
    Advance(ec ? reader_->Ended(ec) : reader_->Feed(buffer_));
  }

  void Advance(RequestReader::Next next) {
    switch (next) {
      case RequestReader::Next::kRead:
        return Read();
      case RequestReader::Next::kContinue:
        return asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                                 [self = shared_from_this()](const error_code& ec, std::size_t) {
                                   self->Guarded([&] {
                                     if (ec) return self->Close();
                                     self->Advance(self->reader_->Feed(self->buffer_));
                                   });
                                 });
      case RequestReader::Next::kWhole:
        LeaveWaiting();
        return Dispatch();
      case RequestReader::Next::kEnd:
        return Close();
    }
  }

  // Routes the whole request: its answer goes out at once, or its work goes
  // to the workers and the answer follows when it is done.
  void Dispatch() {
    auto routed = reader_->Route(shared_.router, remote_port_, local_port_, remote_address_, local_address_);
    reader_.reset();
    // A large request leaves its memory behind when it is done with.
    if (buffer_.capacity() > kOwnPagesFrom) buffer_.shrink_to_fit();
    if (!routed) return Close();
    request_.method = std::move(routed->request.method);
    request_.version = routed->request.version;
    keep_alive_ = routed->keep_alive;
    if (auto* response = std::get_if<Response>(&routed->answer)) return Respond(std::move(*response));

    shared_.pool.Post([self = shared_from_this(), work = std::move(std::get<SlowWork>(routed->answer)),
                       path = std::move(routed->request.path)]() mutable noexcept {
      auto response = Complete(std::move(work), path, self->shared_.pool);
      try {
        asio::post(self->socket_.get_executor(), [self, response = std::move(response)]() mutable {
          self->Guarded([&] {
            if (!response) return self->Close();
            self->Respond(std::move(*response));
          });
        });
      } catch (...) {
        // No memory to hand it back: the connection closes as `self` goes.
      }
    });
  }

  // Frames the answer now, so that its Date is the time it was made.
  void Respond(Response response) {
    response_ = std::move(response);
    wire_ = FrameResponse(*response_, request_, keep_alive_, std::time(nullptr));
    outgoing_.emplace(wire_, *response_);
    asio::async_write(socket_, outgoing_->parts(), [self = shared_from_this()](const error_code& ec, std::size_t) {
      self->Guarded([&] {
        if (!ec && self->response_->file && self->wire_.send_body) return self->SendFile();
        self->Written(ec);
      });
    });
  }

  // The file's bytes go out on the workers, as many at a time as the socket
  // takes (or, where the platform reads them into memory first, written from
  // the event threads); while the client takes none, the connection waits on
  // the event threads.
  void SendFile() {
    const FileBody& body = *response_->file;
    if (file_sent_ == body.size) return Written({});
    // The workers' sends must never wait for the client (on POSIX the
    // event loop has made the socket so already).
    error_code ec;
    socket_.native_non_blocking(true, ec);
    if (ec) return Close();
    shared_.pool.Post([self = shared_from_this(), fd = socket_.native_handle(), &body, at = file_sent_]() noexcept {
      const SendStep step = SendFileSome(body.file, static_cast<std::intptr_t>(fd), at, body.size, self->chunk_);
      try {
        asio::post(self->socket_.get_executor(), [self, step] { self->Guarded([&] { self->OnSent(step); }); });
      } catch (...) {
      }
    });
  }

  void OnSent(const SendStep& step) {
    file_sent_ += step.sent;
    switch (step.state) {
      case SendStep::State::kDone:
        chunk_ = {};
        return Written({});
      case SendStep::State::kWouldWait:
        return socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](const error_code& ec) {
          self->Guarded([&] {
            if (ec) return self->Close();
            self->SendFile();
          });
        });
      case SendStep::State::kChunk:
        return asio::async_write(socket_, asio::buffer(chunk_),
                                 [self = shared_from_this()](const error_code& ec, std::size_t n) {
                                   self->Guarded([&] {
                                     if (ec) return self->Close();
                                     self->file_sent_ += n;
                                     self->SendFile();
                                   });
                                 });
      case SendStep::State::kFailed:
        // A file that shrank leaves the body short of its Content-Length:
        // the connection ends, so that no client takes the part for the whole.
        return Close();
    }
  }

  void Written(const error_code& ec) {
    chunk_ = {};
    outgoing_.reset();
    response_.reset();
    file_sent_ = 0;
    if (ec || wire_.close_after) return Close();
    NextRequest();
  }

  void Interrupt(Interruption why, std::function<void()> then) {
    // Only a connection that still waits for its client is interrupted; one
    // that has moved on holds no bytes of a request still arriving.
    if (waiting_ && interruption_ == Interruption::kNone) {
      interruption_ = why;
      error_code ignored;
      if (why == Interruption::kEvict) {
        // The descriptor is free as this returns; the pending read ends
        // with operation_aborted and finds the connection closed.
        Close();
      } else {
        socket_.cancel(ignored);
      }
    }
    if (then) then();
  }

  // The pending read has ended: the memory it held goes back at once.
  void Interrupted() {
    LeaveWaiting();
    reader_.reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
    if (interruption_ != Interruption::kShed || !socket_.is_open()) return Close();
    request_ = {};
    keep_alive_ = false;
    Respond(ServerErrorResponse(503));
  }

  void LeaveWaiting() {
    if (waiting_) shared_.waiting.Remove(*std::exchange(waiting_, std::nullopt));
  }

  void Close() {
    LeaveWaiting();
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    socket_.close(ignored);
  }

  // Whatever escapes a step ends only this connection, with one line on
  // standard error.
  template <class Step>
  void Guarded(Step&& step) noexcept {
    try {
      step();
    } catch (const std::exception& e) {
      LogLine({"connection ended: ", e.what()});
      Close();
    } catch (...) {
      LogLine({"connection ended by an unknown failure"});
      Close();
    }
  }

  tcp::socket socket_;
  Shared& shared_;
  std::uint16_t remote_port_ = 0;
  std::uint16_t local_port_ = 0;
  std::uint32_t remote_address_ = 0;
  std::uint32_t local_address_ = 0;
  RequestBuffer buffer_;
  std::optional<RequestReader> reader_;
  bool reading_ = false;
  std::optional<WaitingConnections::Position> waiting_;
  Interruption interruption_ = Interruption::kNone;
  // The answer on its way: what framing needs of the request, the response,
  // its bytes in memory, and how much of a file body has gone out.
  Request request_;
  bool keep_alive_ = false;
  std::optional<Response> response_;
  WireResponse wire_;
  std::optional<OutgoingBytes> outgoing_;
  std::uint64_t file_sent_ = 0;
  std::vector<std::uint8_t> chunk_;  // a file's next bytes, where they are read before they are sent
};

// Failures that pass: buffers or memory run short for a while, or one
// connection died before it was taken.
bool IsTransientAcceptError(const error_code& ec) {
  return ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_aborted || ec == asio::error::interrupted || ec == asio::error::try_again;
}

// The process's descriptors, or the system's, are all in use.
bool IsOutOfDescriptors(const error_code& ec) {
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system;
}

}  // namespace

struct Server::State {
  State(const Router& router, ServerSettings settings)
      : router(router),
        settings(settings),
        waiting(settings.arriving_budget),
        accept_strand(asio::make_strand(io)),
        acceptor(accept_strand),
        retry(accept_strand) {}

  void Accept() {
    acceptor.async_accept(asio::make_strand(io), [this](const error_code& ec, tcp::socket socket) {
      OnAccept(ec, std::move(socket));
    });
  }

  void OnAccept(const error_code& ec, tcp::socket socket) {
    if (stopped) return;
    if (!ec) {
      delay = std::chrono::milliseconds(0);
      try {
        std::make_shared<Connection>(std::move(socket), *shared)->Start();
      } catch (const std::exception& e) {
        // No memory for it: the connection closes as the socket goes.
        LogLine({"cannot serve a connection: ", e.what()});
      }
      return Accept();
    }
    if (IsOutOfDescriptors(ec)) {
      // Room for the new client: the connection idle longest closes, as a
      // kept-alive connection may at any time.
      while (auto chosen = waiting.ChooseLongestWaiting()) {
        if (auto connection = chosen->lock()) {
          return connection->Evict([this] { asio::post(accept_strand, [this] { AcceptAgain(); }); });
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
    Finish(Fail("accept tcp " + address + ": " + ec.message()));
  }

  void AcceptAgain() {
    if (!stopped) Accept();
  }

  void Finish(Status status) {
    std::lock_guard lock(mutex);
    if (!result) result = std::move(status);
    done.notify_all();
  }

  const Router& router;
  ServerSettings settings;
  std::string address;
  WaitingConnections waiting;
  // Two blocks are enough for a burst of large requests to reuse the pages
  // of those shed or done; they are what the service keeps after it.
  RequestBlocks blocks{2};
  std::optional<WorkerPool> pool;
  std::optional<Shared> shared;
  asio::io_context io;
  asio::strand<asio::io_context::executor_type> accept_strand;
  tcp::acceptor acceptor;
  asio::steady_timer retry;
  std::chrono::milliseconds delay{0};
  bool stopped = false;  // on the accept strand
  std::vector<std::thread> event_threads;

  std::mutex mutex;
  std::condition_variable done;
  std::optional<Status> result;
};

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
  if (colon == std::string::npos) return Fail("listen tcp " + address + ": missing port");
  error_code ec;
  const auto ip = asio::ip::make_address(address.substr(0, colon), ec);
  if (ec) return Fail("listen tcp " + address + ": " + ec.message());
  unsigned long port = 0;
  try {
    port = std::stoul(address.substr(colon + 1));
  } catch (...) {
    return Fail("listen tcp " + address + ": invalid port");
  }
  if (port > 65535) return Fail("listen tcp " + address + ": invalid port");
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  BindListener(s.acceptor, endpoint, ec);
  if (ec) {
    error_code ignored;
    s.acceptor.close(ignored);
    return Fail("listen tcp " + address + ": " + ec.message());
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
  if (ec) return s.Finish(Fail("listen tcp " + s.address + ": " + ec.message()));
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

Status Serve(const std::string& address, const Router& router) {
  Server server(router);
  if (auto listening = server.Listen(address); !listening) return listening;
  server.Start();
  return server.Wait();
}

}  // namespace fontloop::net
