#include "net/connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <ctime>
#include <exception>
#include <utility>

#include "net/asio_names.h"
#include "base/limits.h"
#include "net/log_line.h"

namespace fontloop::net {

Connection::Connection(tcp::socket socket, Shared& shared)
    : socket_(std::move(socket)), shared_(shared), buffer_(RequestAllocator<char>(&shared.blocks)) {}

Connection::~Connection() { LeaveWaiting(); }

void Connection::Start() {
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

void Connection::Shed() {
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    self->Guarded([&] { self->Interrupt(Interruption::kShed, nullptr); });
  });
}

void Connection::Evict(std::function<void()> then) {
  asio::post(socket_.get_executor(), [self = shared_from_this(), then = std::move(then)]() mutable {
    self->Guarded([&] { self->Interrupt(Interruption::kEvict, std::move(then)); });
  });
}

// The next request, from bytes already here (pipelined) or still to come.
void Connection::NextRequest() {
  reader_.emplace();
  if (buffer_.size() > 0) return Advance(reader_->Feed(buffer_));
  Read();
}

void Connection::Read() {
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

void Connection::OnRead(const error_code& ec, std::size_t n) {
  reading_ = false;
  buffer_.commit(n);
  if (interruption_ != Interruption::kNone) return Interrupted();
  Advance(ec ? reader_->Ended(ec) : reader_->Feed(buffer_));
}

void Connection::Advance(RequestReader::Next next) {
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
void Connection::Dispatch() {
  auto routed = reader_->Route(shared_.router, remote_port_, local_port_, remote_address_, local_address_);
  reader_.reset();
  // A large request leaves its memory behind when it is done with.
  if (buffer_.capacity() > limits::kRequestOwnPagesFrom) buffer_.shrink_to_fit();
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
void Connection::Respond(Response response) {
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
void Connection::SendFile() {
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

void Connection::OnSent(const SendStep& step) {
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

void Connection::Written(const error_code& ec) {
  chunk_ = {};
  outgoing_.reset();
  response_.reset();
  file_sent_ = 0;
  if (ec || wire_.close_after) return Close();
  NextRequest();
}

void Connection::Interrupt(Interruption why, std::function<void()> then) {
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
void Connection::Interrupted() {
  LeaveWaiting();
  reader_.reset();
  buffer_.clear();
  buffer_.shrink_to_fit();
  if (interruption_ != Interruption::kShed || !socket_.is_open()) return Close();
  request_ = {};
  keep_alive_ = false;
  Respond(ServerErrorResponse(503));
}

void Connection::LeaveWaiting() {
  if (waiting_) shared_.waiting.Remove(*std::exchange(waiting_, std::nullopt));
}

void Connection::Close() {
  LeaveWaiting();
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  socket_.close(ignored);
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
