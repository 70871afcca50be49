// Process-wide set-up before serving (platform: process_posix.cpp / process_windows.cpp).
#pragma once

namespace fontloop {

// Runs first in main, before anything is opened. On POSIX: standard
// descriptors left closed by the caller are pointed at /dev/null, so that no
// file of ours takes their place; the soft limit on open descriptors is
// raised to the hard one, so that connections are not cut off at the usual
// 1024; and SIGPIPE is ignored, so that a peer that goes away mid-write ends
// only its own connection (the write fails with an error instead). The heap
// keeps the memory that a request frees for that request's next allocations
// (see ReturnFreedMemory).
void PrepareProcess();

// Gives the memory that requests have freed back to the system. A font list
// allocates and frees FreeType's tables face after face; reusing the same
// pages within the request spares a page fault and a cleared page for every
// one of them, and this, called when the request is done, keeps the service
// from holding its peak for the rest of its life.
void ReturnFreedMemory();

}  // namespace fontloop
