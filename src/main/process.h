// Process-wide set-up before serving (platform: process_posix.cpp / process_windows.cpp).
#pragma once

namespace fontloop {

// A peer that goes away mid-write must end only its own connection: on
// POSIX this ignores SIGPIPE so the write fails with an error instead.
void PrepareProcess();

}  // namespace fontloop
