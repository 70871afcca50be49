#include "pairing/connection_user.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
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
  // Wine names a client's process only once it has sent something.
  asio::write(client, asio::buffer("x", 1));
  const ConnectionEnds ends{server.remote_endpoint().address().to_v4().to_uint(), server.remote_endpoint().port(),
                            server.local_endpoint().address().to_v4().to_uint(), server.local_endpoint().port()};

  const auto same = ConnectionIsSameUser(ends);
  ASSERT_TRUE(same) << same.error().message;
  EXPECT_TRUE(*same);
  // Ports of no connection, another address: no owner.
  EXPECT_FALSE(ConnectionIsSameUser({ends.client_address, ends.server_port, ends.server_address, ends.server_port}));
  EXPECT_FALSE(ConnectionIsSameUser({0x7F000002, ends.client_port, ends.server_address, ends.server_port}));
}

}  // namespace
}  // namespace fontloop
