/*
 * Runs the probe against real loopback sockets: a free port, a port that is held and then
 * released, and arguments refused before a socket is opened.
 */
#include "net/port_probe.h"

#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

namespace fontloop {
namespace {

TEST(CheckFreeIpPort, GivesTheAddressTextAndLeavesNothingListening) {
  auto first = CheckFreeIpPort("127.0.0.1", 0);  // any free port
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_TRUE(first->starts_with("127.0.0.1:"));
  const int port = std::stoi(first->substr(10));
  auto again = CheckFreeIpPort("127.0.0.1", port);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, "127.0.0.1:" + std::to_string(port));
}

TEST(CheckFreeIpPort, FailsWhileAnotherSocketListens) {
  boost::asio::io_context io;
  // This constructor opens, binds and listens at once; port 0 lets the system choose.
  boost::asio::ip::tcp::acceptor other(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const int port = other.local_endpoint().port();
  EXPECT_FALSE(CheckFreeIpPort("127.0.0.1", port));
  other.close();
  EXPECT_TRUE(CheckFreeIpPort("127.0.0.1", port));
}

TEST(CheckFreeIpPort, FailsOnABadHost) {
  EXPECT_FALSE(CheckFreeIpPort("not-an-ip", 31248));
  // 70000 lies past 65535, the highest port.
  EXPECT_FALSE(CheckFreeIpPort("127.0.0.1", 70000));
}

}  // namespace
}  // namespace fontloop
