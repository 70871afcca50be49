// Asking the system to start reading a file from disk before it is read, so
// that the reads of many files overlap instead of waiting one after another.
// Platform: read_ahead_posix.cpp (posix_fadvise) / read_ahead_windows.cpp
// (PrefetchVirtualMemory where the system has it).
#pragma once

#include <cstdint>
#include <string>

namespace fontloop {

// Starts reading up to `most` bytes from the start of the regular file at
// `path` into the system's cache, and returns without waiting. Anything that
// fails, or any other kind of file, is left alone: this is only advice.
void ReadAhead(const std::string& path, std::uint64_t most);

}  // namespace fontloop
