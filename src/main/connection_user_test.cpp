#include "main/connection_user.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

namespace fontloop {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A real connection over the loopback, both ends in this process: its
// client end is this user's.
TEST(ConnectionIsSameUser, FindsTheClientEndOfARealConnection) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  tcp::socket server = acceptor.accept();
  const auto remote = server.remote_endpoint().port();
  const auto local = server.local_endpoint().port();

  const auto same = ConnectionIsSameUser(remote, local);
  // Wine's TCP table names no owning process, so under wine the owner is
  // never told (and a grant is refused); Windows and Linux name it.
  if (!same && same.error().message == "the system names no process for the connection")
    GTEST_SKIP() << same.error().message;
  ASSERT_TRUE(same) << same.error().message;
  EXPECT_TRUE(*same);
  // Ports of no connection name no owner.
  EXPECT_FALSE(ConnectionIsSameUser(local, local));
}

}  // namespace
}  // namespace fontloop
