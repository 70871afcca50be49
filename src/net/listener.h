// Taking a TCP port: the port probe and the server open their listeners the
// same way, so that a probe that succeeds speaks for the server's listen;
// and what a failed accept on it means.
// Platform: listener_posix.cpp / listener_windows.cpp.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace fontloop {

// Opens and binds, ready to listen. Fails on a port that another socket
// listens on; on POSIX the address may be taken again while old connections
// of a previous instance linger in TIME_WAIT. The probe stops here, so that
// it never accepts a connection it would then reset; the server listens.
void BindListener(boost::asio::ip::tcp::acceptor& acceptor, const boost::asio::ip::tcp::endpoint& endpoint,
                  boost::system::error_code& ec);

// Whether an accept's failure `ec` concerns only the connection it was to
// take (its client went away before it was taken), not the listener: the
// listener takes the next one.
bool LostBeforeAccepted(const boost::system::error_code& ec);

}  // namespace fontloop
