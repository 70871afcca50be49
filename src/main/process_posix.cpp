#include <csignal>

#include "main/process.h"

namespace fontloop {

void PrepareProcess() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace fontloop
