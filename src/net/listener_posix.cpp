#include "net/listener.h"

namespace fontloop {

void BindListener(boost::asio::ip::tcp::acceptor& acceptor, const boost::asio::ip::tcp::endpoint& endpoint,
                  boost::system::error_code& ec) {
  using tcp = boost::asio::ip::tcp;
  // SO_REUSEADDR here only lets a restart bind past TIME_WAIT connections; a
  // port with a live listener still refuses the bind.
  if (acceptor.open(endpoint.protocol(), ec); ec) return;
  if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) return;
  acceptor.bind(endpoint, ec);
}

bool LostBeforeAccepted(const boost::system::error_code& ec) {
  return ec == boost::asio::error::connection_aborted;
}

}  // namespace fontloop
