// Reading a whole file into memory. One implementation per platform:
// read_file_posix.cpp (and read_file_windows.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/error.h"

namespace fontloop {

// Every byte of the file at `path`, or the platform's error for the step that
// failed (e.g. "open /x.ttf: No such file or directory").
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path);

}  // namespace fontloop
