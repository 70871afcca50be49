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

bool LostBeforeAccepted(const boost::system::error_code& ec) {
  // Asio reports a client that reset before its connection was taken as
  // connection_aborted (and takes the next one itself); wine reports it as
  // an unexpected network error, which is no fault of the listener.
  return ec == boost::asio::error::connection_aborted ||
         ec == boost::system::error_code(ERROR_UNEXP_NET_ERR, boost::system::system_category());
}

}  // namespace fontloop
