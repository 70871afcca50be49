// One connection of the server: reading its requests, handing them to the
// router and the workers, and writing the answers and files back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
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
  Connection(boost::asio::ip::tcp::socket socket, Shared& shared);
  ~Connection();

  void Start();

  // Gives up what it holds of a request still arriving: answered with 503,
  // then closed. From any thread.
  void Shed();

  // Closed, if it still waits for its client, to free its descriptor; then
  // `then` runs. From any thread.
  void Evict(std::function<void()> then);

 private:
  enum class Interruption { kNone, kShed, kEvict };

  void NextRequest();
  void Read();
  void OnRead(const boost::system::error_code& ec, std::size_t n);
  void Advance(RequestReader::Next next);
  void Dispatch();
  void Respond(Response response);
  void SendFile();
  void OnSent(const SendStep& step);
  void Written(const boost::system::error_code& ec);
  void Interrupt(Interruption why, std::function<void()> then);
  void Interrupted();
  void LeaveWaiting();
  void Close();

  // Whatever escapes a step ends only this connection, with one line on
  // standard error.
  template <class Step>
  void Guarded(Step&& step) noexcept;

  boost::asio::ip::tcp::socket socket_;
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

}  // namespace fontloop::net
