// Process-wide set-up before serving (platform: process_posix.cpp / process_windows.cpp).
#pragma once

namespace fontloop {

// Runs first in main, before anything is opened. On POSIX: standard
// descriptors left closed by the caller are pointed at /dev/null, so that no
// file of ours takes their place; the soft limit on open descriptors is
// raised to the hard one, so that connections are not cut off at the usual
// 1024; and SIGPIPE is ignored, so that a peer that goes away mid-write ends
// only its own connection (the write fails with an error instead).
void PrepareProcess();

}  // namespace fontloop
