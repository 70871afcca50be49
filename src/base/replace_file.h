// Writing a small file whole, so that a reader finds either its old bytes or
// its new ones, never a part (platform: replace_file_posix.cpp /
// replace_file_windows.cpp).
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace fontloop {

// Writes `bytes` to "<path>.tmp" (readable and writable by this user alone
// on POSIX), flushes it to the disk, then renames it over `path` and makes
// the rename durable too (on POSIX the folder is synced; on Windows the move
// is written through). On failure `path` keeps what it held and the
// temporary file is removed; a failure to sync the folder is reported,
// though `path` then holds the new bytes.
Status ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace fontloop
