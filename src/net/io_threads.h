// The threads an I/O context starts of its own, besides those that run it.
#pragma once

#include <boost/asio/io_context.hpp>

namespace fontloop::net {

// Starts them now rather than at the context's first timer or wait for a
// socket to be ready (Windows has one for each; elsewhere there are none),
// so that every thread of a server starts with it, a failure to start one is
// the server's start failing, and a connection never starts one. They end
// with the context. Throws what starting a thread throws.
void StartIoContextThreads(boost::asio::io_context& io);

}  // namespace fontloop::net
