// The lock on POSIX: a file can be deleted while it is held open here, so the
// holder keeps an exclusive advisory lock (flock) on it for its whole life.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "gather/lockfile.h"
#include "lib/system_error.h"

namespace fontloop::gather {

struct LockFile::Handle {
  int fd = -1;
  ~Handle() {
    if (fd >= 0) ::close(fd);  // closing releases the lock; the file stays
  }
};

LockFile::LockFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
LockFile::LockFile(LockFile&&) noexcept = default;
LockFile& LockFile::operator=(LockFile&&) noexcept = default;
LockFile::~LockFile() = default;

namespace {

using Fd = std::unique_ptr<LockFile::Handle>;

Result<Fd> OpenAndLock(const std::string& name, int flags) {
  auto fd = std::make_unique<LockFile::Handle>();
  fd->fd = ::open(name.c_str(), flags | O_WRONLY | O_CLOEXEC, 0600);
  if (fd->fd < 0) return std::unexpected(LastSystemError("open", name));
  if (::flock(fd->fd, LOCK_EX | LOCK_NB) != 0) return std::unexpected(LastSystemError("lock", name));
  return fd;
}

// Whether the open file is still the one the name points to (a holder may
// have replaced it between our open and our lock).
bool StillNamed(const LockFile::Handle& fd, const std::string& name) {
  struct stat held {}, named {};
  return ::fstat(fd.fd, &held) == 0 && ::stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

Result<LockFile> CreateLockFile(const std::string& name) {
  // Lock whatever file the name holds now, so that no live owner's file is
  // ever removed; a left-over of a dead owner locks at once.
  auto old = OpenAndLock(name, O_CREAT);
  if (!old) return std::unexpected(old.error());
  if (!StillNamed(**old, name)) return Fail("lock " + name + ": replaced by another instance");

  // Replace it with a fresh file of our own. Another starter may lock the
  // fresh file first; then it wins and this instance fails.
  if (::unlink(name.c_str()) != 0) return std::unexpected(LastSystemError("remove", name));
  auto fresh = OpenAndLock(name, O_CREAT | O_EXCL);
  if (!fresh) return std::unexpected(fresh.error());
  if (!StillNamed(**fresh, name)) return Fail("lock " + name + ": replaced by another instance");

  const std::string pid = std::to_string(::getpid());
  if (::write((*fresh)->fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()))
    return std::unexpected(LastSystemError("write", name));
  return LockFile(std::move(*fresh));
}

}  // namespace fontloop::gather
