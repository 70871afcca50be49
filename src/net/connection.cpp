#include "net/connection.h"

#include <boost/asio/detail/socket_ops.hpp>
#include <boost/asio/detail/socket_option.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <ctime>
#include <exception>
#include <utility>

#include "base/limits.h"
#include "net/asio_names.h"
#include "net/log_line.h"

namespace fontloop::net {
namespace {

bool WouldBlock(const error_code& ec) {
  return ec == asio::error::would_block || ec == asio::error::try_again;
}

// The error pending on a socket (SO_ERROR): a reset, say.
using SocketError = asio::detail::socket_option::integer<BOOST_ASIO_OS_DEF(SOL_SOCKET), SO_ERROR>;

// Whether a send of nothing fails: it does on a connection the client reset,
// and not on one whose client only ended its sending. Asio's own send takes
// an empty buffer for done without asking the system.
bool SendingFails(tcp::socket& socket) {
  asio::detail::socket_ops::buf nothing;
  asio::detail::socket_ops::init_buf(nothing, static_cast<const void*>(nullptr), 0);
  error_code ec;
  return asio::detail::socket_ops::send(socket.native_handle(), &nothing, 1, 0, ec) < 0 && !WouldBlock(ec);
}

// A request's path in a log line: the line is cut short anyway.
std::string LogPath(std::string_view path) { return std::string(path.substr(0, 256)); }

}  // namespace

Connection::Connection(tcp::socket socket, Shared& shared)
    : socket_(std::move(socket)), shared_(shared), buffer_(RequestAllocator<char>(&shared.blocks)) {
  shared_.connections.fetch_add(1, std::memory_order_relaxed);
}

Connection::~Connection() {
  LeaveWaiting();
  shared_.connections.fetch_sub(1, std::memory_order_relaxed);
}

template <class Step>
auto Connection::Current(Step step) {
  return [self = shared_from_this(), generation = generation_, step = std::move(step)](auto&&... args) mutable {
    if (self->closed_ || generation != self->generation_) return;
    self->Guarded([&] { step(*self, args...); });
  };
}

void Connection::Start() {
  asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
    self->Guarded([&] {
      error_code ec;
      // Every read and write is tried at once and waited for only when the
      // socket cannot take it: the operations below never block.
      self->socket_.non_blocking(true, ec);
      if (ec) return self->Close();
      const auto remote = self->socket_.remote_endpoint(ec);
      const auto local = self->socket_.local_endpoint(ec);
      self->remote_port_ = remote.port();
      self->local_port_ = local.port();
      if (remote.address().is_v4()) self->remote_address_ = remote.address().to_v4().to_uint();
      if (local.address().is_v4()) self->local_address_ = local.address().to_v4().to_uint();
      self->heard_ = WaitingConnections::Clock::now();
      self->NextRequest();
    });
  });
}

void Connection::Shed() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    self->Guarded([&] {
      if (self->closed_ || self->waiting_for_ == Waiting::kNone) return;
      // A request pipelined behind an answer is still arriving too: its
      // bytes are what the connection holds, and its client is told why it
      // goes unanswered.
      const bool arriving = self->waiting_for_ == Waiting::kRead || self->waiting_for_ == Waiting::kNext;
      if (!arriving) return self->Close();
      // The request still arriving gives its memory back at once, and the
      // pending wait (or the step that would take it) is given up.
      ++self->generation_;
      error_code ignored;
      self->socket_.cancel(ignored);
      self->LeaveWaiting();
      self->reader_.reset();
      self->buffer_.Release();
      self->keep_alive_ = false;
      self->head_ = false;
      self->Respond(ServerErrorResponse(503), true);
    });
  });
}

void Connection::Evict(std::function<void()> then) {
  asio::post(socket_.get_executor(), [self = shared_from_this(), then = std::move(then)]() mutable {
    self->Guarded([&] {
      // The descriptor is free as this returns.
      if (!self->closed_ && self->waiting_for_ != Waiting::kNone) self->Close();
    });
    if (then) then();
  });
}

// The next request, from bytes already here (pipelined) or still to come.
// A client usually sends its next request after it has read the answer:
// the connection waits for it before it takes any memory to read into.
void Connection::NextRequest() {
  reader_.emplace();
  if (buffer_.size() > 0) return Advance(reader_->Feed(buffer_));
  WaitToRead();
}

void Connection::ReadNow() {
  // A client that sends fast is read a few times, then the others' turn comes.
  for (int reads = 0; reads < 16; ++reads) {
    error_code ec;
    const std::size_t n = socket_.read_some(RequestReader::ReadRoom(buffer_), ec);
    if (WouldBlock(ec)) return WaitToRead();
    if (ec) return Advance(reader_->Ended(ec));
    buffer_.commit(n);
    heard_ = WaitingConnections::Clock::now();
    const auto next = reader_->Feed(buffer_);
    if (next != RequestReader::Next::kRead) return Advance(next);
  }
  WaitToRead();
}

void Connection::WaitToRead() {
  // Between requests it holds nothing but its descriptor.
  if (buffer_.size() == 0 && !reader_->started()) buffer_.Release();
  EnterWaiting(Waiting::kRead);
  socket_.async_wait(tcp::socket::wait_read, Current([](Connection& c, const error_code& ec) {
                       if (ec) return c.Close();
                       c.ReadNow();
                     }));
}

void Connection::Advance(RequestReader::Next next) {
  switch (next) {
    case RequestReader::Next::kRead:
      return ReadNow();
    case RequestReader::Next::kContinue:
      return WriteContinue();
    case RequestReader::Next::kWhole:
      LeaveWaiting();
      return Dispatch();
    case RequestReader::Next::kEnd:
      return Close();
  }
}

void Connection::WriteContinue() {
  error_code ec;
  const std::size_t n = socket_.write_some(asio::buffer(kContinue.data(), kContinue.size()), ec);
  if (!ec && n == kContinue.size()) return Advance(reader_->Feed(buffer_));
  if (ec && !WouldBlock(ec)) return Close();
  asio::async_write(socket_, asio::buffer(kContinue.data() + n, kContinue.size() - n),
                    Current([](Connection& c, const error_code& ec, std::size_t) {
                      if (ec) return c.Close();
                      c.Advance(c.reader_->Feed(c.buffer_));
                    }));
}

// Routes the whole request: its answer goes out at once, or its work goes
// to the workers and the answer follows when it is done.
void Connection::Dispatch() {
  auto routed = reader_->Route(shared_.router, remote_port_, local_port_, remote_address_, local_address_);
  if (!routed) return Close();
  head_ = routed->request.method == "HEAD";
  version_ = routed->request.version;
  keep_alive_ = routed->keep_alive;
  std::string path = LogPath(routed->request.path);
  Answer answer = std::move(routed->answer);
  // The request's memory goes back before its answer is made; a large
  // request leaves its buffer behind too.
  routed.reset();
  reader_.reset();
  if (buffer_.capacity() > limits::kRequestOwnPagesFrom) buffer_.shrink_to_fit();
  if (auto* response = std::get_if<Response>(&answer)) return Respond(std::move(*response), true);
  if (auto* side = std::get_if<SideWork>(&answer)) return PostSideWork(std::move(*side), std::move(path));
  PostWork(std::move(std::get<SlowWork>(answer)), std::move(path));
}

void Connection::PostWork(SlowWork work, std::string path) {
  WatchForReset();
  shared_.pool.Post([self = shared_from_this(), work = std::move(work), path = std::move(path)]() mutable noexcept {
    // A client that is gone gets no work done for it.
    std::optional<Response> response;
    if (!self->gone_.load(std::memory_order_relaxed)) response = Complete(std::move(work), path, self->shared_.pool);
    try {
      asio::post(self->socket_.get_executor(), [self, response = std::move(response)]() mutable {
        self->Guarded([&] { self->WorkDone(std::move(response)); });
      });
    } catch (...) {
      // No memory to hand it back: the connection closes as `self` goes.
    }
  });
}

void Connection::PostSideWork(SideWork work, std::string path) {
  WatchForReset();
  const bool queued = shared_.side.PostIfFewer(
      [self = shared_from_this(), work = std::move(work), path = std::move(path)]() mutable noexcept {
        std::optional<Response> response;
        if (!self->gone_.load(std::memory_order_relaxed)) {
          InlineWorkers here;
          response = Complete(SlowWork([run = std::move(work.run)](Workers&) mutable { return run(); }), path, here);
        }
        try {
          asio::post(self->socket_.get_executor(), [self, response = std::move(response)]() mutable {
            self->Guarded([&] { self->WorkDone(std::move(response)); });
          });
        } catch (...) {
        }
      },
      limits::kMostSideWorkWaiting);
  if (!queued) WorkDone(ServerErrorResponse(503));
}

// While its work waits, a reset from the client marks the work as not to be
// done. Bytes it pipelines meanwhile stay in the socket until their turn.
// Where the system tells a reset as an error on the socket (Linux), that is
// watched for the whole wait; where it tells it only as the socket turning
// readable (Windows), a look at what is there without taking it tells a
// reset from a pipelined request or the end of the client's sending (and
// past that end, whether sending still works), after which only the first
// watch goes on.
void Connection::WatchForReset() {
  gone_.store(false, std::memory_order_relaxed);
  socket_.async_wait(tcp::socket::wait_error, Current([](Connection& c, const error_code& ec) {
                       if (ec) return;
                       SocketError error;
                       error_code failed;
                       c.socket_.get_option(error, failed);
                       if (!failed && error.value() != 0) c.gone_.store(true, std::memory_order_relaxed);
                     }));
  socket_.async_wait(tcp::socket::wait_read, Current([](Connection& c, const error_code& ec) {
                       if (ec == asio::error::operation_aborted) return;
                       // Windows tells the reset as the wait's own failure.
                       error_code failed = ec;
                       if (!failed) {
                         char next = 0;
                         (void)c.socket_.receive(asio::buffer(&next, 1), tcp::socket::message_peek, failed);
                       }
                       if (failed == asio::error::eof) {
                         // The end of its sending, or a reset met after it.
                         // The reset may have been told and taken already,
                         // leaving no pending error (wine does that now and
                         // then); sending then still fails.
                         SocketError error;
                         error_code unknown;
                         c.socket_.get_option(error, unknown);
                         if ((unknown || error.value() == 0) && !SendingFails(c.socket_)) return;
                       }
                       if (failed && !WouldBlock(failed)) c.gone_.store(true, std::memory_order_relaxed);
                     }));
}

void Connection::WorkDone(std::optional<Response> response) {
  // The watch is over.
  ++generation_;
  error_code ignored;
  socket_.cancel(ignored);
  if (closed_) return;
  if (!response || gone_.load(std::memory_order_relaxed)) return Close();
  // Only a request that passed its check leaves work: its answer is not
  // counted against what clients without the key may make the service hold.
  Respond(std::move(*response), false);
}

// Frames the answer now, so that its Date is the time it was made.
void Connection::Respond(Response response, bool counted) {
  response_ = std::move(response);
  counted_ = counted;
  Request framed;
  framed.method = head_ ? "HEAD" : "GET";
  framed.version = version_;
  wire_ = FrameResponse(*response_, framed, keep_alive_, std::time(nullptr));
  outgoing_.emplace(wire_, *response_);
  WriteNow();
}

void Connection::WriteNow() {
  while (!outgoing_->done()) {
    error_code ec;
    const std::size_t n = socket_.write_some(outgoing_->parts(), ec);
    if (WouldBlock(ec)) {
      // The client takes nothing now: it waits, as evictable as an idle one.
      EnterWaiting(Waiting::kWrite);
      return socket_.async_wait(tcp::socket::wait_write, Current([](Connection& c, const error_code& ec) {
                                  if (ec) return c.Close();
                                  c.WriteNow();
                                }));
    }
    if (ec) return Close();
    outgoing_->Consume(n);
    if (n > 0) heard_ = WaitingConnections::Clock::now();
  }
  LeaveWaiting();
  if (response_->file && wire_.send_body) return SendFile();
  Written({});
}

// The file's bytes go out on the workers, as many at a time as the socket
// takes (or, where the platform reads them into memory first, written from
// the event threads); while the client takes none, the connection waits on
// the event threads.
void Connection::SendFile() {
  const FileBody& body = *response_->file;
  if (file_sent_ == body.size) return Written({});
  shared_.pool.Post([self = shared_from_this(), fd = socket_.native_handle(), &body, at = file_sent_]() noexcept {
    const SendStep step = SendFileSome(body.file, static_cast<std::intptr_t>(fd), at, body.size, self->chunk_);
    try {
      asio::post(self->socket_.get_executor(), [self, step] {
        if (self->closed_) return;
        self->Guarded([&] { self->OnSent(step); });
      });
    } catch (...) {
    }
  });
}

void Connection::OnSent(const SendStep& step) {
  file_sent_ += step.sent;
  if (step.sent > 0) heard_ = WaitingConnections::Clock::now();
  switch (step.state) {
    case SendStep::State::kDone:
      chunk_ = {};
      return Written({});
    case SendStep::State::kWouldWait:
      // No worker touches the socket while it waits here.
      EnterWaiting(Waiting::kWrite);
      return socket_.async_wait(tcp::socket::wait_write, Current([](Connection& c, const error_code& ec) {
                                  if (ec) return c.Close();
                                  c.LeaveWaiting();
                                  c.SendFile();
                                }));
    case SendStep::State::kChunk:
      EnterWaiting(Waiting::kWrite);
      return asio::async_write(socket_, asio::buffer(chunk_),
                               Current([](Connection& c, const error_code& ec, std::size_t n) {
                                 if (ec) return c.Close();
                                 c.LeaveWaiting();
                                 c.file_sent_ += n;
                                 c.SendFile();
                               }));
    case SendStep::State::kFailed:
      // A file that shrank leaves the body short of its Content-Length:
      // the connection ends, so that no client takes the part for the whole.
      return Close();
  }
}

void Connection::Written(const error_code& ec) {
  chunk_ = {};
  outgoing_.reset();
  response_.reset();
  file_sent_ = 0;
  if (ec) return Close();
  if (wire_.close_after) return Linger();
  // Requests pipelined behind this one are taken in a step of their own:
  // each would otherwise answer the next from inside its own answer, as
  // deep as the client piled them, and no other connection of this thread
  // would get its turn meanwhile. Until that step it waits as an idle one
  // does, and may be closed to make room.
  if (buffer_.size() > 0) {
    EnterWaiting(Waiting::kNext);
    return asio::post(socket_.get_executor(), Current([](Connection& c) {
      c.LeaveWaiting();
      c.NextRequest();
    }));
  }
  NextRequest();
}

// A close that never cuts the answer short: the sending side ends (the
// answer goes out whole, then the end of the stream), and what the client
// still sends is read and dropped until it closes too, for a bounded time.
// Closed at once, a socket with unread bytes, or that meets more, resets the
// connection, and the client may lose the answer's end unread.
void Connection::Linger() {
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  reader_.reset();
  buffer_.Release();
  linger_.emplace(socket_.get_executor());
  linger_->expires_after(std::chrono::milliseconds(limits::kLingerMilliseconds));
  linger_->async_wait([self = shared_from_this()](const error_code& ec) {
    if (!ec && !self->closed_) self->Close();
  });
  DrainNow();
}

void Connection::DrainNow() {
  std::array<char, 4096> dropped;
  // A client that sends fast is read a few times, then the others' turn comes.
  for (int reads = 0; reads < 16; ++reads) {
    error_code ec;
    (void)socket_.read_some(asio::buffer(dropped), ec);
    if (WouldBlock(ec)) break;
    if (ec) return Close();  // its end of the stream, or a reset
  }
  EnterWaiting(Waiting::kLinger);
  socket_.async_wait(tcp::socket::wait_read, Current([](Connection& c, const error_code& ec) {
                       if (ec) return c.Close();
                       c.DrainNow();
                     }));
}

// What the connection makes the service hold: the pages of its buffer that
// were written to, its request's parsed head and body, and an answer made at
// once that its client has not taken.
std::size_t Connection::Held() const {
  std::size_t held = buffer_.touched();
  if (reader_) held += reader_->held();
  if (outgoing_ && counted_) held += outgoing_->remaining();
  return held;
}

void Connection::EnterWaiting(Waiting what) {
  waiting_for_ = what;
  const bool idle = what != Waiting::kRead || (buffer_.size() == 0 && (!reader_ || !reader_->started()));
  const std::size_t held = Held();
  if (!waiting_) {
    waiting_ = shared_.waiting.Add(weak_from_this(), held, idle, heard_);
  } else {
    shared_.waiting.Update(*waiting_, held, idle, heard_);
  }
  if (auto chosen = shared_.waiting.ChooseToShed()) {
    if (auto connection = chosen->lock()) connection->Shed();
  }
}

void Connection::LeaveWaiting() {
  waiting_for_ = Waiting::kNone;
  if (waiting_) shared_.waiting.Remove(*std::exchange(waiting_, std::nullopt));
}

void Connection::Close() {
  if (closed_) return;
  closed_ = true;
  LeaveWaiting();
  error_code ignored;
  if (linger_) linger_->cancel();
  socket_.close(ignored);
  // Its memory goes back now, not when the last handler lets it go.
  reader_.reset();
  buffer_.Release();
  outgoing_.reset();
  response_.reset();
}

template <class Step>
void Connection::Guarded(Step&& step) noexcept {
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

}  // namespace fontloop::net
