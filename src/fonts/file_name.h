// The file name of a path: its last component, by the rules of the platform
// whose file system the path names. On Linux only "/" separates components,
// so a file may be named "a\b.ttf"; on Windows "\" and "/" both do.
// Platform: file_name_posix.cpp / file_name_windows.cpp.
#pragma once

#include <string_view>

namespace fontloop {

// The part of `path` after its last separator; all of it without one.
std::string_view FileNameOf(std::string_view path);

}  // namespace fontloop
