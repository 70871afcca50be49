#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "base/native_handle.h"
#include "base/replace_file.h"
#include "base/system_error.h"

namespace fontloop {
namespace {

Status WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(LastSystemError("write", path));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0) return std::unexpected(LastSystemError("sync", path));
  return {};
}

Status SyncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  NativeHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return std::unexpected(LastSystemError("open", folder));
  if (::fsync(static_cast<int>(dir.get())) != 0) return std::unexpected(LastSystemError("sync", folder));
  return {};
}

}  // namespace

Status ReplaceFileContents(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".tmp";
  // A link or FIFO left under the temporary name is never followed or
  // waited on: it is removed, and the file made afresh.
  (void)::unlink(temporary.c_str());
  NativeHandle file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return std::unexpected(LastSystemError("open", temporary));
  Status written = WriteAll(static_cast<int>(file.get()), bytes, temporary);
  // fsync has reported whatever the writes met; the file closes before it
  // takes the name.
  file.reset();
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
    written = std::unexpected(LastSystemError("rename", temporary));
  if (!written) {
    (void)::unlink(temporary.c_str());
    return written;
  }
  // The rename lives in the folder: until the folder is synced, a crash may
  // bring back the old file, and with it keys that were revoked.
  return SyncFolderOf(path);
}

}  // namespace fontloop
