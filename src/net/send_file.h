// Copying a file to a connected socket with the system's zero-copy path.
// Platform: send_file_posix.cpp (sendfile) / send_file_windows.cpp (TransmitFile).
#pragma once

#include <cstdint>

#include "lib/file.h"

namespace fontloop::net {

// Copies `count` bytes from the file's start to the socket. Gives the number
// of bytes that went out; fewer than `count` means the file shrank or the
// peer went away.
std::uint64_t SendFile(const File& file, std::intptr_t socket, std::uint64_t count);

}  // namespace fontloop::net
