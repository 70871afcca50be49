// The lock on POSIX: a file can be deleted while it is held open here, so the
// holder keeps an exclusive advisory lock (flock) on it for its whole life.
//
// The path is never followed when it is a link, and nothing on it ever
// blocks: the name is a plain file name in a directory anyone with access to
// it may fill with a FIFO, a link or a file of another owner.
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

constexpr int kNoFollowNoWait = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Whether the open file is still the entry the name holds (a starter may
// have replaced it between our open and our lock).
bool StillNamed(const LockFile::Handle& fd, const std::string& name) {
  struct stat held {}, named {};
  return ::fstat(fd.fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

bool IsRegular(const LockFile::Handle& fd) {
  struct stat st {};
  return ::fstat(fd.fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Removes whatever the name holds unless a live instance holds it. Only a
// regular file that this user can read can be a live instance's lock (each
// instance makes its own, readable by its owner); a link, a FIFO or a file
// this user cannot read is a left-over of some kind and goes unchecked.
Status RemoveLeftOver(const std::string& name) {
  Fd old = std::make_unique<LockFile::Handle>();
  old->fd = ::open(name.c_str(), O_RDONLY | kNoFollowNoWait);
  if (old->fd < 0) {
    const int error = errno;
    if (error == ENOENT) return {};
    // ELOOP: a link; ENXIO: a socket; EACCES, EPERM: not readable here.
    if (error != ELOOP && error != ENXIO && error != EACCES && error != EPERM) {
      return std::unexpected(SystemError(error, "open", name));
    }
  } else if (IsRegular(*old)) {
    // Locking it tells a live owner's file from a dead one's.
    if (::flock(old->fd, LOCK_EX | LOCK_NB) != 0) return std::unexpected(LastSystemError("lock", name));
    if (!StillNamed(*old, name)) return Fail("lock " + name + ": replaced by another instance");
  }
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) return std::unexpected(LastSystemError("remove", name));
  return {};
}

}  // namespace

Result<LockFile> CreateLockFile(const std::string& name) {
  if (auto removed = RemoveLeftOver(name); !removed) return std::unexpected(removed.error());

  // A fresh file of our own; O_EXCL fails on any entry, a dangling link
  // included. Another starter may lock the fresh file first; then it wins and
  // this instance fails.
  auto fresh = std::make_unique<LockFile::Handle>();
  fresh->fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | kNoFollowNoWait, 0600);
  if (fresh->fd < 0) return std::unexpected(LastSystemError("open", name));
  if (::flock(fresh->fd, LOCK_EX | LOCK_NB) != 0) return std::unexpected(LastSystemError("lock", name));
  if (!StillNamed(*fresh, name)) return Fail("lock " + name + ": replaced by another instance");

  const std::string pid = std::to_string(::getpid());
  if (::write(fresh->fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()))
    return std::unexpected(LastSystemError("write", name));
  return LockFile(std::move(fresh));
}

}  // namespace fontloop::gather
