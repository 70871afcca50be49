#include "net/io_threads.h"

namespace fontloop::net {

// The reactor waits on the threads that run the context; timers too.
void StartIoContextThreads(boost::asio::io_context&) {}

}  // namespace fontloop::net
