/*
 * Parses the host as a literal IP address, binds a short-lived acceptor to it and reports the
 * endpoint the socket got. The first step that fails ends the probe, with the address in its
 * message.
 */
#include <boost/asio/ip/tcp.hpp>

#include "net/asio_error.h"
#include "net/listener.h"
#include "net/port_probe.h"

namespace fontloop {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Result<std::string> CheckFreeIpPort(std::string_view host, int port) {
  const std::string address = std::string(host) + ":" + std::to_string(port);
  boost::system::error_code ec;
  const auto ip = asio::ip::make_address(std::string(host), ec);
  if (ec) return net::FailWith(ec, "resolve " + address);
  // Checked before the cast below, which would wrap 65536 to 0 and so bind any free port.
  if (port < 0 || port > 65535) return Fail(ErrorKind::kInvalid, "resolve " + address + ": invalid port");

  asio::io_context io;
  tcp::acceptor acceptor(io);
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  BindListener(acceptor, endpoint, ec);
  if (ec) return net::FailWith(ec, "listen tcp " + address);

  // For port 0 the system picks the port at bind, so the text comes from the bound socket, not
  // from the arguments.
  const tcp::endpoint local = acceptor.local_endpoint(ec);
  if (ec) return net::FailWith(ec, "listen tcp " + address);
  return local.address().to_string() + ":" + std::to_string(local.port());
  // The acceptor closes as it goes out of scope, on every path.
}

}  // namespace fontloop
