#include "net/io_threads.h"

#include <boost/asio/detail/select_reactor.hpp>
#include <boost/asio/steady_timer.hpp>

namespace fontloop::net {

void StartIoContextThreads(boost::asio::io_context& io) {
  // The completion port's timers wait on a thread of their own, started when
  // the context gets its first timer; the service stays after the timer goes.
  { boost::asio::steady_timer first(io); }
  // Waits for a socket to be writable or in error go through select on a
  // thread of the reactor's, started when the reactor is first used.
  (void)boost::asio::use_service<boost::asio::detail::select_reactor>(io);
}

}  // namespace fontloop::net
