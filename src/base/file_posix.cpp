/*
 * Opens, checks and reads regular files through POSIX descriptors. OpenForRead passes the new
 * descriptor to Adopt, which checks its type and records its size before a caller gets the File.
 * Reads carry their own offset and leave the descriptor's position alone, while the search for
 * holes moves it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "base/file.h"
#include "base/system_error.h"

namespace fontloop {

Result<File> File::OpenForRead(const std::string& path) {
  // c_str() would be cut at an embedded null and name another file.
  if (path.find('\0') != std::string::npos) return std::unexpected(SystemError(ENOENT, "open", path));
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  NativeHandle fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::unexpected(LastSystemError("open", path));
  return Adopt(std::move(fd), path);
}

Result<File> File::Adopt(NativeHandle handle, std::string path) {
  // `file` owns the descriptor from here on, so each failure return below closes it.
  File file(std::move(handle), std::move(path));
  struct stat st {};
  if (::fstat(static_cast<int>(file.native_handle()), &st) != 0) return std::unexpected(LastSystemError("stat", file.path_));
  if (!S_ISREG(st.st_mode)) return Fail(ErrorKind::kInvalid, "open " + file.path_ + ": not a regular file");
  file.opened_size_ = static_cast<std::uint64_t>(st.st_size);
  return file;
}

void NativeHandleTraits::Close(Handle handle) noexcept { ::close(static_cast<int>(handle)); }

Result<std::size_t> File::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  for (;;) {
    const ssize_t n = ::pread(static_cast<int>(native_handle()), into.data(), into.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    // A signal that interrupts the read before any byte came is no failure, so the loop asks
    // again.
    if (errno != EINTR) return std::unexpected(LastSystemError("read", path_));
  }
}

Result<std::optional<std::size_t>> File::ReadAtIfInMemory(std::uint64_t offset, std::span<std::uint8_t> into) const {
  iovec range{into.data(), into.size()};
  for (;;) {
    const ssize_t n = ::preadv2(static_cast<int>(native_handle()), &range, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    // A count of 0 means the end of the file, which callers must tell from the nullopt below.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    // Not in memory; or a file system or system that cannot tell.
    if (errno == EAGAIN || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return std::nullopt;
    return std::unexpected(LastSystemError("read", path_));
  }
}

bool File::HasHoles() const {
  struct stat st {};
  // A file whose size cannot be had is reported as having no holes.
  if (::fstat(static_cast<int>(native_handle()), &st) != 0) return false;
  return HasHoles(static_cast<std::uint64_t>(st.st_size));
}

bool File::HasHoles(std::uint64_t size) const {
  if (size == 0) return false;
  // The first hole; a file system that keeps no holes puts it at the end.
  const off_t hole = ::lseek(static_cast<int>(native_handle()), 0, SEEK_HOLE);
  // For a size of 20000, a first hole at 8192 gives true and one at 20000, the end, gives false. A
  // failed seek gives -1, and so false.
  return hole >= 0 && static_cast<std::uint64_t>(hole) < size;
}

Result<std::uint64_t> File::Size() const {
  struct stat st {};
  if (::fstat(static_cast<int>(native_handle()), &st) != 0) return std::unexpected(LastSystemError("stat", path_));
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace fontloop
