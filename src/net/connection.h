// One connection of the server: reading its requests, handing them to the
// router and the workers, and writing the answers and files back.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include "base/worker_pool.h"
#include "net/framing.h"
#include "net/http.h"
#include "net/outgoing_bytes.h"
#include "net/read_and_route.h"
#include "net/request_memory.h"
#include "net/router.h"
#include "net/send_file.h"
#include "net/waiting_list.h"

namespace fontloop::net {

class Connection;
using WaitingConnections = WaitingList<std::weak_ptr<Connection>>;

// What every connection of a server uses; the server outlives them all.
struct Shared {
  const Router& router;
  WorkerPool& pool;
  WorkerPool& side;  // the one thread of SideWork
  WaitingConnections& waiting;
  RequestBlocks& blocks;
  std::atomic<std::size_t>& connections;  // those that live now
};

// One connection, from its first byte to its close. It lives on one event
// thread: every step of it runs there, one at a time, and an answer held in
// memory is read, made and written without leaving that thread. A handler's
// slow work and the sending of a file's bytes run on the workers and come
// back when done. While the connection waits for its client (to send, to
// read, or to close) it is on the server's waiting list, with the memory it
// makes the service hold.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(boost::asio::ip::tcp::socket socket, Shared& shared);
  ~Connection();

  void Start();

  // Gives up what it holds: a request still arriving (or pipelined and
  // waiting for its turn) is answered with 503; an answer its client does
  // not take, or a close it lingers on, ends at once. From any thread.
  void Shed();

  // Closed, if it waits for its client, to free its descriptor; then `then`
  // runs, if given. From any thread.
  void Evict(std::function<void()> then);

 private:
  // kNext: its next request, pipelined, is here and taken in a step of its own.
  enum class Waiting { kNone, kRead, kWrite, kNext, kLinger };

  void NextRequest();
  void ReadNow();
  void WaitToRead();
  void Advance(RequestReader::Next next);
  void WriteContinue();
  void Dispatch();
  void PostWork(SlowWork work, std::string path);
  void PostSideWork(SideWork work, std::string path);
  void WatchForReset();
  void WorkDone(std::optional<Response> response);
  void Respond(Response response, bool counted);
  void WriteNow();
  void SendFile();
  void OnSent(const SendStep& step);
  void Written(const boost::system::error_code& ec);
  void Linger();
  void DrainNow();
  void EnterWaiting(Waiting what);
  void LeaveWaiting();
  std::size_t Held() const;
  void Close();

  // Whatever escapes a step ends only this connection, with one line on
  // standard error.
  template <class Step>
  void Guarded(Step&& step) noexcept;

  // A handler for an operation started now: it runs `step` unless the
  // connection has closed or moved on (cancelled the operation) meanwhile.
  template <class Step>
  auto Current(Step step);

  boost::asio::ip::tcp::socket socket_;
  Shared& shared_;
  std::uint16_t remote_port_ = 0;
  std::uint16_t local_port_ = 0;
  std::uint32_t remote_address_ = 0;
  std::uint32_t local_address_ = 0;
  RequestBuffer buffer_;
  std::optional<RequestReader> reader_;
  Waiting waiting_for_ = Waiting::kNone;
  std::optional<WaitingConnections::Position> waiting_;
  // When its client last sent bytes or took some: the one silent longest is
  // the first to make room for another.
  WaitingConnections::Clock::time_point heard_;
  bool closed_ = false;
  // Counts the operations given up: a handler of an older one does nothing.
  std::uint64_t generation_ = 0;
  // The connection was reset while its work waited: the work is dropped.
  std::atomic<bool> gone_ = false;
  // The answer on its way: what framing needs of the request, the response,
  // its bytes in memory, and how much of a file body has gone out.
  bool head_ = false;
  unsigned version_ = 11;
  bool keep_alive_ = false;
  bool counted_ = false;  // an answer made at once: its bytes count while held
  std::optional<Response> response_;
  WireResponse wire_;
  std::optional<OutgoingBytes> outgoing_;
  std::uint64_t file_sent_ = 0;
  std::vector<std::uint8_t> chunk_;  // a file's next bytes, where they are read before they are sent
  std::optional<boost::asio::steady_timer> linger_;
};

}  // namespace fontloop::net
