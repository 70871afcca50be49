#include <winsock2.h>

#include "net/listener.h"

namespace fontloop {

void BindListener(boost::asio::ip::tcp::acceptor& acceptor, const boost::asio::ip::tcp::endpoint& endpoint,
                  boost::system::error_code& ec) {
  // On Windows SO_REUSEADDR would let this bind over another program's
  // listener; SO_EXCLUSIVEADDRUSE makes the bind fail instead.
  using exclusive_address_use = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  if (acceptor.open(endpoint.protocol(), ec); ec) return;
  if (acceptor.set_option(exclusive_address_use(true), ec); ec) return;
  acceptor.bind(endpoint, ec);
}

}  // namespace fontloop
